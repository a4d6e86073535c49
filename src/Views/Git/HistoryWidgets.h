#pragma once

#include <functional>

#include <QListView>
#include <QString>

#include "Models/AppTheme.h"

class QHBoxLayout;
class QLabel;
class QWidget;

namespace corvane {

// A list of fixed-height painted rows that reports the pointer leaving it (hover ends).
class HoverListView : public QListView
{
    Q_OBJECT
public:
    explicit HoverListView(QWidget *parent = nullptr);
    std::function<void()> onLeave;
    // Where the click being handled landed, in viewport coordinates (the pointer may be
    // elsewhere by now, or never have been there).
    QPoint clickPos() const { return m_clickPos; }

protected:
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint m_clickPos;
};

// A one-point rule in the theme's subtle border colour (vertical when asked).
QWidget *hairline(const AppTheme &theme, QWidget *parent, bool vertical = false);

// A centred symbol over a caption, filling its space; `text` receives the caption's label.
QWidget *emptyState(const QString &objectName, const QString &symbol, const QString &caption, const AppTheme &theme,
                    QWidget *parent, QLabel **text = nullptr);

// The bar on top of the history sheets: symbol, title, the file's name, space and a count badge;
// the caller may add to `row`.
struct SheetHeader
{
    SheetHeader(const AppTheme &theme, const QString &symbol, const QString &title, const QString &filePath,
                QWidget *parent);

    QWidget *bar = nullptr;
    QHBoxLayout *row = nullptr;
    QLabel *badge = nullptr;
};

} // namespace corvane

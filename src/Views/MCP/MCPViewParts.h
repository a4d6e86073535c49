#pragma once

#include <functional>

#include <QFrame>

#include "Views/Components/CVDesignTokens.h"

class QLabel;
class QVBoxLayout;

namespace corvane::MCPViewParts {

// A label in the system font at a size and weight; an invalid colour keeps the palette's.
QLabel *text(const QString &value, double points, CVDesignTokens::Weight weight, const QColor &color,
             QWidget *parent, bool monospaced = false);

// The column of an empty page: a stretch and the large symbol; the caller adds its lines and
// closes it with a stretch.
QVBoxLayout *emptyPage(QWidget *page, const QString &symbol, double symbolPoints, double spacing,
                       const QColor &tint);

// A row that tells when the pointer enters or leaves it and when it is clicked.
class HoverRow : public QFrame
{
public:
    using QFrame::QFrame;
    std::function<void(bool)> onHover;
    std::function<void()> onClick;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace corvane::MCPViewParts

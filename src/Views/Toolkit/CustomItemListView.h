#pragma once

#include <QListView>
#include <QRect>

#include "Models/AppTheme.h"
#include "Models/CustomItem.h"
#include "Views/Toolkit/CustomItemListModel.h"

namespace corvane {

// A list of skills or agents drawn by one delegate: full rows (symbol, name, description,
// scope badge) under section headers, or the compact rows of the category panel (a scope dot
// and the name, the open item highlighted). Only rows in view are painted.
class CustomItemListView : public QListView
{
    Q_OBJECT
public:
    enum class Look
    {
        rows,
        sidebar
    };

    CustomItemListView(Look look, const AppTheme &theme, const QString &name, const QString &accessibleName,
                       QWidget *parent = nullptr);

    CustomItemListModel &itemModel() { return *m_model; }
    Look look() const { return m_look; }
    // The open item's file, highlighted in the sidebar look.
    void setCurrentUrl(const QString &url);
    QString currentUrl() const { return m_currentUrl; }
    void setTheme(const AppTheme &theme);
    const AppTheme &theme() const { return m_theme; }
    // Clicks the row of that file, as the user would.
    bool activateUrl(const QString &url);
    // Rows offer a share button while hovered; a click on it shares instead of opening.
    void setShareEnabled(bool enabled);
    bool shareEnabled() const { return m_shareEnabled; }
    // Where a row draws its share button.
    static QRect shareButtonRect(const QRect &rowRect);
    // Presses the share button of that file's row, as the user would.
    bool shareUrl(const QString &url);

Q_SIGNALS:
    void itemActivated(const corvane::CustomItem &item);
    void shareRequested(const corvane::CustomItem &item);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Where the click that is being handled landed: the pointer may be elsewhere by now, or
    // never have been there (a synthesized or assistive click).
    QPoint m_clickPos;
    Look m_look;
    AppTheme m_theme;
    QString m_currentUrl;
    bool m_shareEnabled = false;
    CustomItemListModel *m_model = nullptr;
};

} // namespace corvane

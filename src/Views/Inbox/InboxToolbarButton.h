#pragma once

#include <QAbstractButton>
#include <QPointer>

#include "Views/Inbox/InboxPopover.h"

namespace corvane {

class AppState;

// The toolbar's inbox: a capsule with a tray and a red badge counting the unread hosted-Git
// notifications and release-note announcements. A click opens the popover below it (and asks
// for a fresh read of the notifications); a second click closes it.
class InboxToolbarButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit InboxToolbarButton(AppState &appState, QWidget *parent = nullptr);

    // The badge as drawn: empty for none, the count up to 99, then "99+".
    static QString badgeText(int unreadTotal);
    int unreadTotal() const;
    QString badgeText() const { return badgeText(unreadTotal()); }
    InboxPopover *popover() const { return m_popover; }
    bool isPopoverShown() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void toggle();
    void refreshBadge();

    AppState &m_appState;
    QPointer<InboxPopover> m_popover;
};

} // namespace corvane

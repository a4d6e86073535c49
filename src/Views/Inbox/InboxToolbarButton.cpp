/*
 * Draws the toolbar capsule with an optional unread-count badge and a tray icon, and opens or
 * closes the inbox popover. The unread total is the sum of both stores' counts and is read again
 * on every paint and size query. Store signals therefore only call refreshBadge, which updates the
 * accessible description, asks for new geometry and repaints. A click toggles the popover: it
 * closes a shown one or creates a new one below the button, then asks the notification store to
 * refresh.
 */
#include "Views/Inbox/InboxToolbarButton.h"

#include <QPainter>
#include <QPainterPath>

#include "ViewModels/AppState.h"
#include "ViewModels/NotificationsStore.h"
#include "ViewModels/SystemInboxStore.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Inbox/InboxPopover.h"
#include "Views/PopupPlacement.h"

namespace corvane {

namespace {

constexpr int kIconSize = 13;
constexpr int kGap = 5;
constexpr QMargins kPadding{9, 5, 9, 5};
constexpr QMargins kBadgePadding{5, 1, 5, 1};

QFont badgeFont()
{
    return CVDesignTokens::systemFont(10, CVDesignTokens::Weight::bold, false);
}

QSize badgeSize(const QString &text)
{
    const QFontMetrics metrics(badgeFont());
    const int width = metrics.horizontalAdvance(text) + kBadgePadding.left() + kBadgePadding.right();
    const int height = metrics.height() + kBadgePadding.top() + kBadgePadding.bottom();
    // The width is never less than the height, so a single-digit badge becomes a circle. For
    // example, 4 px of text at height 14 gives 14 × 14.
    return {std::max(width, height), height};
}

} // namespace

InboxToolbarButton::InboxToolbarButton(AppState &appState, QWidget *parent) : QAbstractButton(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("inboxButton"));
    setAccessibleName(QStringLiteral("Inbox"));
    setToolTip(QStringLiteral("Inbox"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, &InboxToolbarButton::toggle);
    NotificationsStore *store = appState.notificationsStore();
    connect(store, &NotificationsStore::itemsChanged, this, &InboxToolbarButton::refreshBadge);
    connect(appState.systemInbox(), &SystemInboxStore::seenChanged, this, &InboxToolbarButton::refreshBadge);
    // A theme change only repaints, because paintEvent reads the current theme each time.
    connect(&appState, &AppState::currentThemeChanged, this, qOverload<>(&QWidget::update));
    refreshBadge();
}

QString InboxToolbarButton::badgeText(int unreadTotal)
{
    // A zero or negative total gives empty text, which means no badge is drawn and no space is
    // reserved for one.
    if (unreadTotal <= 0)
        return {};
    // For example, 100 gives "99+".
    return unreadTotal > 99 ? QStringLiteral("99+") : QString::number(unreadTotal);
}

int InboxToolbarButton::unreadTotal() const
{
    return m_appState.notificationsStore()->unreadCount() + m_appState.systemInbox()->unreadCount();
}

bool InboxToolbarButton::isPopoverShown() const
{
    return m_popover && m_popover->isVisible();
}

void InboxToolbarButton::refreshBadge()
{
    const QString badge = badgeText();
    setAccessibleDescription(badge.isEmpty() ? QString() : badge + QStringLiteral(" unread"));
    // The badge's width changes the size hint, so the layout has to be told before the repaint.
    updateGeometry();
    update();
}

QSize InboxToolbarButton::sizeHint() const
{
    const QString badge = badgeText();
    // With no badge, the hint is 13 + 18 = 31 wide and 13 + 10 = 23 tall.
    int width = kIconSize;
    int height = kIconSize;
    if (!badge.isEmpty()) {
        const QSize size = badgeSize(badge);
        width += size.width() + kGap;
        height = std::max(height, size.height());
    }
    return {width + kPadding.left() + kPadding.right(), height + kPadding.top() + kPadding.bottom()};
}

void InboxToolbarButton::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = m_appState.currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height gives fully rounded ends.
    const qreal radius = capsule.height() / 2;
    painter.setPen(QPen(theme.borderSubtle(), 1));
    painter.setBrush(theme.surfaceSecondary());
    painter.drawRoundedRect(capsule, radius, radius);

    const QRect content = rect().marginsRemoved(kPadding);
    int x = content.left();
    const QString badge = badgeText();
    if (!badge.isEmpty()) {
        const QSize size = badgeSize(badge);
        // The badge pill is centred vertically in the content area, with a half-pixel nudge.
        const QRectF pill(x, content.center().y() - size.height() / 2.0 + 0.5, size.width(), size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 59, 48));
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter.setPen(Qt::white);
        painter.setFont(badgeFont());
        painter.drawText(pill, Qt::AlignCenter, badge);
        // The tray icon starts after the badge and the gap.
        x += size.width() + kGap;
    }
    const QColor iconColor = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    SymbolIcon::icon(QStringLiteral("tray"), iconColor)
        .paint(&painter, QRect(x, content.center().y() - kIconSize / 2, kIconSize, kIconSize));
}

void InboxToolbarButton::toggle()
{
    if (isPopoverShown()) {
        // The popover deletes itself on close, and the QPointer then goes null.
        m_popover->close();
        return;
    }
    // The button is both the anchor and the parent, so a press on it while the popover is open
    // only closes the popover.
    auto *popover = new InboxPopover(m_appState, this, this);
    m_popover = popover;
    popover->move(PopupPlacement::centredBelowAnchor(popover, this));
    popover->show();
    // The refresh comes after showing, and the popover rebuilds itself when the items change.
    m_appState.notificationsStore()->refresh();
}

} // namespace corvane

/*
 * Builds the inbox popup: a fixed-size frame with a header, a divider and a scroll area whose list
 * is rebuilt from the notification store and the system inbox store. The constructor lays out the
 * fixed parts once. rebuild then makes a fresh list host holding the unread announcements,
 * followed by a sign-in note, a caught-up note or the notifications grouped by repository. Store
 * signals reach rebuild only through scheduleRebuild, which defers the work to the event loop and
 * merges bursts into one pass. Row clicks and "Mark all read" only call into AppState or the
 * stores, and the popover picks up the result from the signals those changes send back.
 */
#include "Views/Inbox/InboxPopover.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "Models/RelativeDate.h"
#include "Platform/AppNotifications.h"
#include "ViewModels/AppState.h"
#include "ViewModels/NotificationsStore.h"
#include "ViewModels/SystemInboxStore.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Inbox/InboxRow.h"

namespace corvane {

// A hash maps each repository name to its group's index in `out`, so one pass keeps first-seen
// order. For example, threads from a, b, a give group a with two notes, then group b with one. An
// empty list gives no groups.
QList<InboxPopover::RepoGroup> InboxPopover::groups(const QList<GitHubNotification> &items)
{
    QList<RepoGroup> out;
    QHash<QString, qsizetype> index;
    for (const GitHubNotification &item : items) {
        auto at = index.constFind(item.repoFullName);
        if (at == index.cend()) {
            // The hash stores `out.size()` before the append, which is exactly the index the new
            // group gets on the next line.
            at = index.insert(item.repoFullName, out.size());
            out.append({item.repoFullName, {}});
        }
        // Reached for new and existing groups alike, because `at` now always points at a valid
        // index.
        out[*at].notes.append(item);
    }
    return out;
}

// Qt::Popup makes the frame a top-level popup that a click outside closes. WA_DeleteOnClose then
// destroys it, so each opening builds a new popover.
InboxPopover::InboxPopover(AppState &appState, QWidget *anchor, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_appState(appState), m_anchor(anchor)
{
    setObjectName(QStringLiteral("inboxPopover"));
    setAccessibleName(QStringLiteral("Inbox"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kSize);
    const AppTheme &theme = appState.currentTheme();
    // The theme's faint surface over its editor background.
    QPalette pal = palette();
    QColor background = theme.editorBackground.color();
    const QColor surface = theme.surfacePrimary();
    const qreal a = surface.alphaF();
    // Blends the surface colour over the editor background channel by channel, as bg·(1−a) +
    // surface·a. For example, a = 0.1 with red 0.2 under red 1.0 gives 0.28. setRgbF without an
    // alpha sets it to 1, so the fill is opaque.
    background.setRgbF(background.redF() * (1 - a) + surface.redF() * a, background.greenF() * (1 - a) + surface.greenF() * a,
                       background.blueF() * (1 - a) + surface.blueF() * a);
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::Base, background);
    setPalette(pal);
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    auto *title = new QLabel(QStringLiteral("Inbox"), this);
    title->setFont(CVFont::bodyMedium());
    header->addWidget(title);
    header->addStretch(1);
    m_markAllRead = new QPushButton(QStringLiteral("Mark all read"), this);
    m_markAllRead->setObjectName(QStringLiteral("inboxMarkAllRead"));
    m_markAllRead->setAccessibleName(m_markAllRead->text());
    m_markAllRead->setFlat(true);
    m_markAllRead->setCursor(Qt::PointingHandCursor);
    m_markAllRead->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular));
    m_markAllRead->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                                     .arg(theme.accentColor.color().name()));
    m_markAllRead->setGraphicsEffect(new HoverBrighten(0.08, 1.0, m_markAllRead));
    // markAllRead does not rebuild the list itself; the stores' change signals do.
    connect(m_markAllRead, &QPushButton::clicked, this, &InboxPopover::markAllRead);
    header->addWidget(m_markAllRead);
    column->addLayout(header);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(theme.borderSubtle().name(QColor::HexArgb)));
    column->addWidget(divider);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("inboxList"));
    m_scroll->setAccessibleName(QStringLiteral("Inbox items"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);

    NotificationsStore *store = appState.notificationsStore();
    // Every change to the stores funnels into the deferred rebuild, so the list follows the stores
    // while the popover is open.
    connect(store, &NotificationsStore::itemsChanged, this, &InboxPopover::scheduleRebuild);
    connect(store, &NotificationsStore::isAuthedChanged, this, &InboxPopover::scheduleRebuild);
    connect(appState.systemInbox(), &SystemInboxStore::seenChanged, this, &InboxPopover::scheduleRebuild);
    // The first build is immediate, so the popover already has content when it is shown.
    rebuild();
}

QList<InboxRow *> InboxPopover::rows() const
{
    // Rows sit inside inset widgets under the list host, so the search has to be a recursive child
    // search.
    return m_listHost ? m_listHost->findChildren<InboxRow *>() : QList<InboxRow *>();
}

// Later: a change may come from a click on one of the rows being replaced.
void InboxPopover::scheduleRebuild()
{
    // A second signal before the timer fires is absorbed, so a burst of store changes costs one
    // rebuild.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // The zero-delay timer runs after the current signal handler returns. With `this` as context,
    // it is dropped if the popover is deleted first.
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuild();
    });
}

void InboxPopover::rebuild()
{
    NotificationsStore *store = m_appState.notificationsStore();
    SystemInboxStore *inbox = m_appState.systemInbox();
    const QList<GitHubNotification> items = store->items();
    // The button shows when there is any notification, read or unread, or any unread announcement.
    m_markAllRead->setVisible(!items.isEmpty() || inbox->unreadCount() > 0);

    // The scroll position is read before the list is replaced and set again at the end, so a
    // rebuild does not throw the view back to the top.
    const int scrollTop = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // The host starts without a parent. Every header, note and row is parented to it, and
    // setWidget later hands it to the scroll area.
    m_listHost = new QWidget;
    m_listHost->setObjectName(QStringLiteral("inboxListContent"));
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 6);
    m_list->setSpacing(6);

    const AppTheme &theme = m_appState.currentTheme();
    QList<SystemInboxStore::Announcement> unread;
    for (const SystemInboxStore::Announcement &announcement : inbox->announcements())
        if (inbox->isUnread(announcement))
            unread.append(announcement);
    // Read announcements are not listed, and the "Corvane" section appears only when at least one
    // is unread.
    if (!unread.isEmpty()) {
        addHeader(QStringLiteral("Corvane"));
        for (const SystemInboxStore::Announcement &announcement : std::as_const(unread)) {
            // Announcement rows are always unread, so they always carry the dot, and they have no
            // time.
            auto *row = new InboxRow({QStringLiteral("sparkles"), announcement.title, announcement.subtitle, std::nullopt, true},
                                     theme);
            // Activation marks the announcement read, posts the request to show release notes, and
            // closes the popover.
            connect(row, &InboxRow::activated, this, [this, announcement] {
                m_appState.systemInbox()->markRead(announcement);
                AppNotifications::instance().post(AppNotifications::showReleaseNotes);
                close();
            });
            // The dot only marks the item read and leaves the popover open; the store's signal
            // then brings a rebuild without that row.
            connect(row, &InboxRow::markReadRequested, this,
                    [this, announcement] { m_appState.systemInbox()->markRead(announcement); });
            addRow(row);
        }
    }

    // The sign-in note takes precedence, so an unauthenticated store shows no notifications even
    // if it holds items.
    if (!store->isAuthed()) {
        addNote(QStringLiteral("Sign in to GitHub to see your notifications"));
    } else if (items.isEmpty()) {
        addNote(QStringLiteral("You're all caught up on GitHub"));
    } else {
        // One `now` serves every row, so all relative times are measured from the same instant.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const RepoGroup &group : groups(items)) {
            addHeader(group.id);
            for (const GitHubNotification &note : group.notes) {
                const QString reason = label(note.reason);
                std::optional<QString> time;
                if (note.updatedAt)
                    time = RelativeDate::abbreviated(*note.updatedAt, now);
                // An empty title falls back to the reason label, which also fills the detail line.
                auto *row = new InboxRow({icon(note.reason), note.title.isEmpty() ? reason : note.title, reason, time,
                                          note.unread},
                                         theme);
                // The note is captured by value because the row outlives the loop variable.
                connect(row, &InboxRow::activated, this, [this, note] {
                    m_appState.openNotification(note);
                    close();
                });
                connect(row, &InboxRow::markReadRequested, this,
                        [this, note] { m_appState.notificationsStore()->markRead(note); });
                addRow(row);
            }
        }
    }
    // The trailing stretch keeps a short list at the top of the viewport.
    m_list->addStretch(1);
    // The old list goes with its rows.
    m_scroll->setWidget(m_listHost);
    m_scroll->verticalScrollBar()->setValue(scrollTop);
}

void InboxPopover::addHeader(const QString &text)
{
    auto *header = new QLabel(m_listHost);
    // Group ids are repository names from the service, so they are shown as plain text and never
    // as markup.
    header->setTextFormat(Qt::PlainText);
    header->setText(text);
    header->setFont(CVFont::tiny());
    header->setContentsMargins(12, 6, 12, 0);
    QPalette pal = header->palette();
    pal.setColor(QPalette::WindowText,
                 CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_appState.currentTheme().isDark));
    header->setPalette(pal);
    m_list->addWidget(header);
}

void InboxPopover::addNote(const QString &text)
{
    auto *note = new QLabel(text, m_listHost);
    note->setObjectName(QStringLiteral("inboxNote"));
    note->setFont(CVFont::caption());
    note->setContentsMargins(12, 8, 12, 8);
    note->setWordWrap(true);
    QPalette pal = note->palette();
    pal.setColor(QPalette::WindowText,
                 CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_appState.currentTheme().isDark));
    note->setPalette(pal);
    m_list->addWidget(note);
}

void InboxPopover::addRow(InboxRow *row)
{
    // The inset adds 8 px side margins around each row; headers and notes use 12 px content
    // margins instead.
    auto *inset = new QWidget(m_listHost);
    auto *layout = new QHBoxLayout(inset);
    layout->setContentsMargins(8, 0, 8, 0);
    // Reparenting puts the row under the list host, so it is deleted along with the old list on
    // the next rebuild.
    row->setParent(inset);
    layout->addWidget(row);
    m_list->addWidget(inset);
}

void InboxPopover::markAllRead()
{
    // Only the stores are updated here; the popover and the toolbar badge follow through their
    // signals.
    m_appState.systemInbox()->markAllRead();
    m_appState.notificationsStore()->markAllRead();
}

void InboxPopover::mousePressEvent(QMouseEvent *event)
{
    // A press on the button that opened the popover only closes it: the button must not see
    // it and open the popover again.
    if (m_anchor && !rect().contains(event->position().toPoint())) {
        // The press is mapped into the anchor's coordinates to test whether it landed on the
        // anchor.
        const QPoint local = m_anchor->mapFromGlobal(event->globalPosition().toPoint());
        if (m_anchor->rect().contains(local))
            setAttribute(Qt::WA_NoMouseReplay);
    }
    // Calling the base handler keeps the usual popup behaviour, including closing on an outside
    // press.
    QFrame::mousePressEvent(event);
}

void InboxPopover::closeEvent(QCloseEvent *event)
{
    QFrame::closeEvent(event);
    // closed is emitted after the base close handling and before the deferred deletion that
    // WA_DeleteOnClose schedules.
    Q_EMIT closed();
}

} // namespace corvane

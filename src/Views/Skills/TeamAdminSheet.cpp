/*
 * A settings dialog for one team: it shows the team's join key with copy and regenerate buttons,
 * the member list with coloured role badges, and a delete or leave button. The widgets are built
 * once in the constructor; setTeam stores the team and members and rebuild refills everything that
 * depends on them, including which controls the signed-in user may see. Delete, leave and member
 * removal first pass through ask, then, like regenerate, call FirebaseService asynchronously. A
 * failure shows its description through showError; a success emits refreshRequested so the host
 * can reload, and a delete or leave also hides the sheet and emits dismissed.
 */
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/MainThread.h"
#include "Services/FirebaseService.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ConfirmationBox.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Skills/TeamSheets.h"

namespace corvane {

namespace {

// Picks the text colour of a role badge; member falls through the switch to the shared default
// after it.
QColor roleColor(TeamRole role)
{
    switch (role) {
    case TeamRole::owner:
        return {255, 149, 0};
    case TeamRole::admin:
        return {175, 82, 222};
    case TeamRole::member:
        break;
    }
    return {48, 176, 199};
}

// Red for the delete, leave and remove icons and for the delete and leave button text.
const QColor kRed(255, 59, 48);

} // namespace

// Only the fixed frame is built here; every part that depends on the team is filled by the setTeam
// call at the end.
TeamAdminSheet::TeamAdminSheet(const Team &team, const QList<TeamMember> &members, QWidget *parent)
    : TeamSheetFrame(QStringLiteral("teamAdminSheet"), team.name, parent)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    setFixedSize(t.px(420), t.px(440));
    auto *caption = new QLabel(QStringLiteral("Join Key"), this);
    caption->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::semibold, false, t.zoom()));
    body()->addWidget(caption);
    auto *keyRow = new QHBoxLayout;
    m_keyLabel = new QLabel(this);
    m_keyLabel->setObjectName(QStringLiteral("teamAdminJoinKey"));
    // Selectable, so the key can also be copied by hand without the copy button.
    m_keyLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_keyLabel->setFont(CVDesignTokens::systemFont(13, CVDesignTokens::Weight::regular, true, t.zoom()));
    keyRow->addWidget(m_keyLabel, 1);
    m_copy = new QPushButton(this);
    m_copy->setObjectName(QStringLiteral("teamAdminCopyKeyButton"));
    m_copy->setAccessibleName(QStringLiteral("Copy join key"));
    m_copy->setFlat(true);
    m_copy->setIcon(SymbolIcon::icon(QStringLiteral("doc.on.doc"), QColor(128, 128, 128)));
    connect(m_copy, &QPushButton::clicked, this, &TeamAdminSheet::copyKey);
    keyRow->addWidget(m_copy);
    m_regenerate = new QPushButton(this);
    m_regenerate->setObjectName(QStringLiteral("teamAdminRegenerateButton"));
    m_regenerate->setAccessibleName(QStringLiteral("Regenerate key"));
    m_regenerate->setToolTip(QStringLiteral("Regenerate key"));
    m_regenerate->setFlat(true);
    m_regenerate->setIcon(SymbolIcon::icon(QStringLiteral("arrow.clockwise"), QColor(128, 128, 128)));
    connect(m_regenerate, &QPushButton::clicked, this, &TeamAdminSheet::regenerate);
    keyRow->addWidget(m_regenerate);
    body()->addLayout(keyRow);
    auto *keyHint = new QLabel(QStringLiteral("Share this key with your team so they can join."), this);
    keyHint->setFont(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::regular, false, t.zoom()));
    body()->addWidget(keyHint);
    body()->addWidget(ThemeStyle::divider(this));
    auto *membersHead = new QHBoxLayout;
    auto *membersTitle = new QLabel(QStringLiteral("Members"), this);
    membersTitle->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::semibold, false, t.zoom()));
    membersHead->addWidget(membersTitle);
    m_memberCount = new QLabel(this);
    m_memberCount->setObjectName(QStringLiteral("teamAdminMemberCount"));
    membersHead->addWidget(m_memberCount);
    membersHead->addStretch(1);
    body()->addLayout(membersHead);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("teamAdminMembers"));
    scroll->setAccessibleName(QStringLiteral("Members"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget(scroll);
    // rebuild empties and refills this layout on every setTeam.
    m_memberRows = new QVBoxLayout(rows);
    m_memberRows->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(rows);
    body()->addWidget(scroll, 1);
    body()->addWidget(ThemeStyle::divider(this));
    m_delete = new QPushButton(SymbolIcon::icon(QStringLiteral("trash"), kRed), QStringLiteral("Delete Team"), this);
    m_delete->setObjectName(QStringLiteral("teamAdminDeleteButton"));
    m_delete->setAccessibleName(QStringLiteral("Delete Team"));
    m_delete->setFlat(true);
    ThemeStyle::setTextColor(m_delete, kRed);
    // The delete runs only after ask confirms; the team name is read at click time, so it follows
    // later setTeam calls.
    connect(m_delete, &QPushButton::clicked, this, [this] {
        ask(QStringLiteral("Delete Team"),
            QStringLiteral("This will permanently delete \u201C%1\u201D, all members, and all shared skills. This cannot be undone.")
                .arg(m_team.name),
            QStringLiteral("Delete"), [this] { deleteTeam(); });
    });
    m_leave = new QPushButton(SymbolIcon::icon(QStringLiteral("rectangle.portrait.and.arrow.right"), kRed),
                              QStringLiteral("Leave Team"), this);
    m_leave->setObjectName(QStringLiteral("teamAdminLeaveButton"));
    m_leave->setAccessibleName(QStringLiteral("Leave Team"));
    m_leave->setFlat(true);
    ThemeStyle::setTextColor(m_leave, kRed);
    connect(m_leave, &QPushButton::clicked, this, [this] {
        ask(QStringLiteral("Leave Team"),
            QStringLiteral("You will no longer have access to \u201C%1\u201D and its shared skills.").arg(m_team.name),
            QStringLiteral("Leave"), [this] { leaveTeam(); });
    });
    buttons()->addWidget(m_delete);
    buttons()->addWidget(m_leave);
    buttons()->addStretch(1);
    // Closing the dialog by rejecting it emits the same dismissed signal as a finished delete or
    // leave, so the host sees one close path.
    connect(this, &QDialog::rejected, this, &TeamAdminSheet::dismissed);
    setTeam(team, members);
}

// False when nobody is signed in; otherwise the signed-in id must equal the team's owner id.
bool TeamAdminSheet::isOwner() const
{
    const auto userId = FirebaseService::currentUserId();
    return userId && *userId == m_team.ownerId;
}

// Replaces team and members wholesale, then redraws all of it.
void TeamAdminSheet::setTeam(const Team &team, const QList<TeamMember> &members)
{
    m_team = team;
    m_members = members;
    m_titleLabel->setText(team.name);
    rebuild();
}

void TeamAdminSheet::rebuild()
{
    // The owner sees regenerate and delete, everyone else sees leave; never both at once.
    const bool owner = isOwner();
    m_keyLabel->setText(m_team.joinKey);
    m_regenerate->setVisible(owner);
    m_delete->setVisible(owner);
    m_leave->setVisible(!owner);
    m_memberCount->setText(QString::number(m_members.size()));
    // Each old row is deleted at once; the trailing stretch has no widget, so only its item is
    // freed.
    while (QLayoutItem *item = m_memberRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These pointers died with their rows, so the list is rebuilt together with them.
    m_removeButtons.clear();
    const CVDesignTokens &t = CVDesignTokens::shared();
    for (const TeamMember &member : m_members) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("teamAdminMemberRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, t.px(2), 0, t.px(2));
        auto *login = new QLabel(QStringLiteral("@") + member.login, row);
        login->setFont(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::medium, false, t.zoom()));
        line->addWidget(login);
        QString role = rawValue(member.role);
        // Raises the first letter of the raw role name, so "admin" becomes "Admin".
        role[0] = role[0].toUpper();
        auto *badge = new QLabel(role, row);
        badge->setObjectName(QStringLiteral("teamAdminRoleBadge"));
        ThemeStyle::setTextColor(badge, roleColor(member.role));
        line->addWidget(badge);
        line->addStretch(1);
        // Remove buttons appear only for the owner, and never on a row whose role is owner.
        if (owner && member.role != TeamRole::owner) {
            auto *remove = new QPushButton(SymbolIcon::icon(QStringLiteral("xmark"), kRed), QString(), row);
            remove->setObjectName(QStringLiteral("teamAdminRemoveButton"));
            remove->setAccessibleName(QStringLiteral("Remove member @") + member.login);
            remove->setToolTip(QStringLiteral("Remove member"));
            remove->setFlat(true);
            // The member is captured by value, so the click still names that row's member after
            // m_members is replaced.
            connect(remove, &QPushButton::clicked, this, [this, member] { removeMember(member); });
            line->addWidget(remove);
            m_removeButtons << remove;
        }
        m_memberRows->addWidget(row);
    }
    // Keeps the rows at the top of the scroll area when they are few.
    m_memberRows->addStretch(1);
}

// When m_confirm is set it answers at once and no box opens; otherwise ConfirmationBox calls
// `then` only on a confirmed answer.
void TeamAdminSheet::ask(const QString &title, const QString &text, const QString &confirmTitle,
                         std::function<void()> then)
{
    if (m_confirm) {
        if (m_confirm(title, text))
            then();
        return;
    }
    // The box's name comes from the title without spaces and with a lowered first letter: "Delete
    // Team" gives "deleteTeam".
    QString name = title;
    name.remove(u' ');
    name[0] = name[0].toLower();
    ConfirmationBox::open(this, name, title, text, confirmTitle, [then = std::move(then)](bool confirmed) {
        if (confirmed)
            then();
    });
}

void TeamAdminSheet::copyKey()
{
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(m_team.joinKey);
    m_copy->setIcon(SymbolIcon::icon(QStringLiteral("checkmark"), QColor(52, 199, 89)));
    // The "copied" property lets readers of the button see the state the icon shows.
    m_copy->setProperty("copied", true);
    // After 2000 ms the icon and flag go back; the timer is tied to this sheet, so it does not
    // fire once the sheet is destroyed.
    QTimer::singleShot(2000, this, [this] {
        m_copy->setIcon(SymbolIcon::icon(QStringLiteral("doc.on.doc"), QColor(128, 128, 128)));
        m_copy->setProperty("copied", false);
    });
}

void TeamAdminSheet::regenerate()
{
    // A team without an id has not been stored, so there is nothing to regenerate.
    if (!m_team.id)
        return;
    FirebaseService::regenerateJoinKey(*m_team.id).then(MainThread::anchor(), MainThread::guarded(this, [this](const FirebaseResult<QString> &key) {
        // On failure the old key stays in both m_team and the label.
        if (!key) {
            showError(key.error().description());
            return;
        }
        clearError();
        // The new key shows at once; the reload brings the rest.
        m_team.joinKey = *key;
        m_keyLabel->setText(*key);
        Q_EMIT refreshRequested();
    }));
}

void TeamAdminSheet::removeMember(const TeamMember &member)
{
    if (!m_team.id || !member.id)
        return;
    // On success no row is removed here; the list changes only when the host calls setTeam again
    // with reloaded members.
    FirebaseService::removeMember(*m_team.id, *member.id).then(MainThread::anchor(), MainThread::guarded(this, [this](const FirebaseResult<void> &removed) {
        if (!removed) {
            showError(removed.error().description());
            return;
        }
        clearError();
        Q_EMIT refreshRequested();
    }));
}

void TeamAdminSheet::deleteTeam()
{
    // Same rule as regenerate: no id, no request.
    if (!m_team.id)
        return;
    FirebaseService::deleteTeam(*m_team.id).then(MainThread::anchor(), MainThread::guarded(this, [this](const FirebaseResult<void> &deleted) {
        if (!deleted) {
            showError(deleted.error().description());
            // Part of the team may be gone already: show what is left.
            Q_EMIT refreshRequested();
            return;
        }
        // hide does not go through reject, so dismissed is emitted by hand before the refresh.
        hide();
        Q_EMIT dismissed();
        Q_EMIT refreshRequested();
    }));
}

void TeamAdminSheet::leaveTeam()
{
    // Leaving needs the signed-in user's id as well as the team id; without either nothing is
    // sent.
    const auto userId = FirebaseService::currentUserId();
    if (!m_team.id || !userId)
        return;
    FirebaseService::leaveTeam(*m_team.id, *userId).then(MainThread::anchor(), MainThread::guarded(this, [this](const FirebaseResult<void> &left) {
        if (!left) {
            showError(left.error().description());
            return;
        }
        hide();
        Q_EMIT dismissed();
        Q_EMIT refreshRequested();
    }));
}

} // namespace corvane

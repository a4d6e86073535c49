/*
 * Builds the bar above the changes list: worktree and branch switchers, pull request and unpushed
 * badges, a behind button, a compare link, and pull, fetch, push, publish, stash and refresh
 * buttons. Every click goes to GitViewModel or AppState, or leaves as the publishRequested signal;
 * the bar only mirrors their state. refresh() sets counts, visibility and busy spinners from the
 * view model, and refreshSwitchers() fills both switchers and the compare link from the worktree
 * and branch lists. applyTheme() stores the theme, restyles the buttons and then runs refresh().
 * StashPopover collects an optional message, and BranchHeader keeps the unsent draft in
 * m_stashMessage between openings.
 */
#include "Views/Git/BranchHeader.h"

#include "Views/Components/HoverBrighten.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/PullRequests/PullRequestWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/RepoSwitcher.h"
#include "Views/PopupPlacement.h"
#include "Views/PullRequests/PullRequestWindow.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

// Returns one style sheet that shapes both a QToolButton and a QLabel as a rounded pill. The hover
// background is the fill with its alpha raised by 1.6; a minWidth of 0 sets no useful minimum.
QString capsule(const QColor &fg, const QColor &bg, int minWidth = 0)
{
    QColor hover = bg;
    // Capped at fully opaque: a fill with alpha 0.15 hovers at 0.24, one with alpha 0.7 at 1.0
    // instead of 1.12.
    hover.setAlphaF(std::min(1.0f, bg.alphaF() * 1.6f));
    return QStringLiteral("QToolButton, QLabel { color: %1; background: %2; border: none; border-radius: 9px;"
                          " padding: 2px 8px; min-width: %3px; }"
                          " QToolButton:hover { background: %4; }")
        .arg(GitColors::cssColor(fg), GitColors::cssColor(bg))
        .arg(minWidth)
        .arg(GitColors::cssColor(hover));
}

// The symbol name is kept as the dynamic property "symbol" so setBusy can rebuild the icon in
// another colour later. An empty help string leaves the button without a tooltip.
QToolButton *syncButton(const QString &id, const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(id);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFont(CVDesignTokens::zoomedFont(10, W::semibold));
    button->setIconSize(QSize(9, 9));
    button->setProperty("symbol", symbol);
    button->setCursor(Qt::PointingHandCursor);
    if (!help.isEmpty())
        button->setToolTip(help);
    // A hidden loader child named "syncLoader"; setBusy finds it by that name, so only buttons
    // made here can go through setBusy.
    auto *loader = new AnimationLoaderView(std::nullopt, 10, false, button);
    loader->setObjectName(QStringLiteral("syncLoader"));
    loader->hide();
    return button;
}

// The busy indicator replaces the icon only; the text stays.
void setBusy(QToolButton *button, bool busy, const QColor &color)
{
    // A busy button stays disabled until the view model clears its busy flag and refresh runs
    // again.
    button->setEnabled(!busy);
    auto *loader = button->findChild<AnimationLoaderView *>(QStringLiteral("syncLoader"));
    loader->setVisible(busy);
    // Pinned 8 px from the left and centred vertically: with a hint height of 22 and a loader
    // height of 10 it sits at y = 6.
    loader->move(8, (button->sizeHint().height() - loader->height()) / 2);
    // While busy the icon is drawn transparent rather than removed, so the icon slot keeps its
    // width and the text does not shift under the loader.
    button->setIcon(SymbolIcon::icon(button->property("symbol").toString(), busy ? Qt::transparent : color));
}

// Plain text, so branch names and pull request numbers are never read as rich text.
QLabel *badge(const QString &id, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(id);
    label->setFont(CVDesignTokens::zoomedFont(10, W::semibold));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

BranchHeader::BranchHeader(AppState &appState, std::shared_ptr<GitViewModel> gitVM, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_gitVM(std::move(gitVM)), m_theme(appState.currentTheme())
{
    setObjectName(QStringLiteral("branchHeader"));
    ThemeStyle::setBarBackground(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    // The accent at construction time; applyTheme passes later accents to the switchers and links.
    const QColor accent = m_theme.accentColor.color();
    m_worktrees = new RepoSwitcher(QStringLiteral("worktrees"), accent, this);
    m_worktrees->setObjectName(QStringLiteral("worktreeSwitcher"));
    m_worktrees->setAccessibleName(QStringLiteral("Worktree"));
    row->addWidget(m_worktrees);
    m_branches = new RepoSwitcher(QStringLiteral("branch"), accent, this);
    m_branches->setObjectName(QStringLiteral("branchSwitcher"));
    m_branches->setAccessibleName(QStringLiteral("Branch"));
    row->addWidget(m_branches);
    m_pullRequest = badge(QStringLiteral("pullRequestBadge"), this);
    // The pull request and unpushed badges are styled once here in fixed green; applyTheme does
    // not restyle them.
    m_pullRequest->setStyleSheet(capsule(GitColors::green(), GitColors::withOpacity(GitColors::green(), 0.12)));
    row->addWidget(m_pullRequest);
    m_unpushed = badge(QStringLiteral("unpushedBadge"), this);
    m_unpushed->setStyleSheet(capsule(GitColors::green(), GitColors::withOpacity(GitColors::green(), 0.15)));
    row->addWidget(m_unpushed);
    // Shares the pull action with m_pull; refresh shows both only when the branch is behind its
    // upstream.
    m_behind = syncButton(QStringLiteral("behindButton"), QStringLiteral("arrow.down"),
                          QStringLiteral("Pull (fast-forward if possible)"), this);
    m_behind->setStyleSheet(capsule(GitColors::orange(), GitColors::withOpacity(GitColors::orange(), 0.15)));
    row->addWidget(m_behind);
    m_compare = new QToolButton(this);
    m_compare->setObjectName(QStringLiteral("compareBaseButton"));
    m_compare->setToolTip(QStringLiteral("View the current branch as a pull request"));
    m_compare->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_compare->setAutoRaise(true);
    m_compare->setCursor(Qt::PointingHandCursor);
    m_compare->setFont(CVDesignTokens::zoomedFont(10, W::medium));
    m_compare->setIconSize(QSize(11, 11));
    new HoverBrighten(0.08, 1.0, m_compare);
    // The base is worked out again at click time from the current branch list, and the window
    // opens only when a base exists and differs from the current branch, the same rule
    // refreshSwitchers uses to show the button.
    connect(m_compare, &QToolButton::clicked, this, [this] {
        QStringList names;
        for (const GitBranch &branch : m_gitVM->branches())
            names << branch.name;
        const auto base = GitViewModel::defaultCompareBase(names);
        if (base && *base != m_gitVM->currentBranch())
            PullRequestWindow::open(m_appState, m_gitVM->currentBranch(), base);
    });
    row->addWidget(m_compare);
    // The stretch pushes the sync, publish, stash and refresh buttons to the right edge.
    row->addStretch(1);
    m_pull = syncButton(QStringLiteral("pullButton"), QStringLiteral("arrow.down"), QStringLiteral("Pull from origin"), this);
    row->addWidget(m_pull);
    m_fetch = syncButton(QStringLiteral("fetchButton"), QStringLiteral("arrow.triangle.2.circlepath"),
                         QStringLiteral("Fetch from origin"), this);
    // Fetch keeps a fixed label; the pull and push labels carry counts and are set in refresh.
    m_fetch->setText(QStringLiteral("Fetch"));
    row->addWidget(m_fetch);
    m_push = syncButton(QStringLiteral("pushButton"), QStringLiteral("arrow.up"), QString(), this);
    row->addWidget(m_push);
    m_publish = new QToolButton(this);
    m_publish->setObjectName(QStringLiteral("publishHeaderButton"));
    m_publish->setText(QStringLiteral("Publish"));
    m_publish->setAccessibleName(m_publish->text());
    m_publish->setToolTip(QStringLiteral("Add a remote and publish this repository"));
    m_publish->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_publish->setAutoRaise(true);
    m_publish->setCursor(Qt::PointingHandCursor);
    m_publish->setFont(CVDesignTokens::zoomedFont(10, W::medium));
    m_publish->setIconSize(QSize(11, 11));
    row->addWidget(m_publish);
    // Makes an icon-only button whose icon is drawn again in the secondary text colour for the
    // light or dark variant of each theme.
    const auto plain = [&](const QString &id, const QString &symbol, const QString &help) {
        auto *button = new QToolButton(this);
        button->setObjectName(id);
        button->setAccessibleName(help);
        button->setToolTip(help);
        button->setAutoRaise(true);
        ThemeHooks::bind(button, m_theme, [button, symbol](const AppTheme &t) {
            button->setIcon(SymbolIcon::icon(symbol, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, t.isDark)));
        });
        button->setIconSize(QSize(13, 13));
        row->addWidget(button);
        return button;
    };
    m_stash = plain(QStringLiteral("stashButton"), QStringLiteral("tray.and.arrow.down"), QStringLiteral("Stash changes"));
    m_refresh = plain(QStringLiteral("refreshButton"), QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"));

    // The behind badge is a second pull button; both run the same view model pull.
    connect(m_behind, &QToolButton::clicked, this, [this] { m_gitVM->pull(); });
    connect(m_pull, &QToolButton::clicked, this, [this] { m_gitVM->pull(); });
    connect(m_fetch, &QToolButton::clicked, this, [this] { m_gitVM->fetch(); });
    connect(m_push, &QToolButton::clicked, this, [this] { m_gitVM->push(); });
    // Publishing is left to whoever listens: the header only forwards the click as
    // publishRequested.
    connect(m_publish, &QToolButton::clicked, this, &BranchHeader::publishRequested);
    connect(m_stash, &QToolButton::clicked, this, &BranchHeader::openStashPopover);
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_gitVM->refresh(); });

    GitViewModel *vm = m_gitVM.get();
    // Any of these changes recomputes the whole bar in refresh. currentBranchChanged is also in
    // the next list, so a branch switch updates both the badges and the switchers.
    for (auto signal : {&GitViewModel::hasRemoteChanged, &GitViewModel::aheadCountChanged,
                        &GitViewModel::behindCountChanged, &GitViewModel::isPullingChanged,
                        &GitViewModel::isFetchingChanged, &GitViewModel::isPushingChanged,
                        &GitViewModel::stagedFilesChanged, &GitViewModel::unstagedFilesChanged,
                        &GitViewModel::branchPRsChanged, &GitViewModel::currentBranchChanged})
        connect(vm, signal, this, &BranchHeader::refresh);
    for (auto signal : {&GitViewModel::worktreesChanged, &GitViewModel::branchesChanged,
                        &GitViewModel::currentBranchChanged})
        connect(vm, signal, this, &BranchHeader::refreshSwitchers);
    // A repository change touches only the switchers, whose worktree label falls back on the
    // repository path.
    connect(&m_appState, &AppState::currentRepoPathChanged, this, &BranchHeader::refreshSwitchers);
    ThemeHooks::bind(this, m_theme, [this](const AppTheme &t) { applyTheme(t); });
    // Fills the switchers and the compare link once at construction.
    refreshSwitchers();
}

void BranchHeader::applyTheme(const AppTheme &theme)
{
    // Stored first because refresh reads m_theme.editorText for the sync icons' colour.
    m_theme = theme;
    const QColor accent = theme.accentColor.color();
    // Compare and Publish are drawn as accent-coloured links with matching accent icons.
    for (QToolButton *link : {m_compare, m_publish}) {
        link->setIcon(SymbolIcon::icon(link == m_compare ? QStringLiteral("compare") : QStringLiteral("arrow.up.circle"),
                                       accent));
        link->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }").arg(accent.name()));
    }
    const QColor syncText = GitColors::withOpacity(theme.editorText.color(), 0.85);
    // Pull and fetch are neutral pills on the secondary surface, push is white on the accent; all
    // three are at least 60 px wide.
    m_pull->setStyleSheet(capsule(syncText, theme.surfaceSecondary(), 60));
    m_fetch->setStyleSheet(capsule(syncText, theme.surfaceSecondary(), 60));
    m_push->setStyleSheet(capsule(Qt::white, accent, 60));
    for (RepoSwitcher *switcher : {m_worktrees, m_branches}) {
        switcher->setTextColor(CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark));
        switcher->setAccent(accent);
    }
    // Runs refresh so the busy icons are drawn again in the new text colour.
    refresh();
}

void BranchHeader::refresh()
{
    const GitViewModel &vm = *m_gitVM;
    const bool remote = vm.hasRemote();
    // Looks up the pull request of the current branch only; the badge hides when there is none.
    const auto pr = vm.prForBranch(vm.currentBranch());
    m_pullRequest->setVisible(pr.has_value());
    if (pr)
        m_pullRequest->setText(QStringLiteral("PR #%1").arg(pr->number));
    // The unpushed badge and Push need both a remote and at least one commit ahead: with 3 ahead
    // they read "↑ 3 unpushed" and "Push 3". Texts are set even while hidden, so they are current
    // when shown.
    m_unpushed->setVisible(remote && vm.aheadCount() >= 1);
    m_unpushed->setText(QStringLiteral("↑ %1 unpushed").arg(vm.aheadCount()));
    // One flag drives both the behind badge and the Pull button, so they appear and vanish
    // together.
    const bool behind = remote && vm.behindCount() >= 1;
    m_behind->setVisible(behind);
    m_behind->setText(QStringLiteral("%1 behind").arg(vm.behindCount()));
    m_pull->setVisible(behind);
    m_pull->setText(QStringLiteral("Pull %1").arg(vm.behindCount()));
    // Fetch and Publish exclude each other: a repository with a remote can fetch, one without can
    // only be published.
    m_fetch->setVisible(remote);
    m_publish->setVisible(!remote);
    m_push->setVisible(remote && vm.aheadCount() >= 1);
    m_push->setText(QStringLiteral("Push %1").arg(vm.aheadCount()));
    const QColor syncText = GitColors::withOpacity(m_theme.editorText.color(), 0.85);
    // One pull shows its spinner on both pull buttons; the behind badge keeps its orange icon, the
    // others use the sync text colour or white.
    setBusy(m_behind, vm.isPulling(), GitColors::orange());
    setBusy(m_pull, vm.isPulling(), syncText);
    setBusy(m_fetch, vm.isFetching(), syncText);
    setBusy(m_push, vm.isPushing(), Qt::white);
    // Accessible names are copied after the texts are set, so a screen reader hears the current
    // count, such as "Pull 2".
    for (QToolButton *button : {m_behind, m_pull, m_fetch, m_push})
        button->setAccessibleName(button->text());
    // Stash opens only when there are staged or unstaged changes.
    m_stash->setEnabled(vm.hasChanges());
}

void BranchHeader::refreshSwitchers()
{
    const QString repo = m_appState.currentRepoPath();
    // The path is normalised with cleanPath so it can match a worktree path; with no repository it
    // is empty and no worktree matches.
    const std::optional<QString> activePath = repo.isEmpty() ? std::nullopt : std::optional(QDir::cleanPath(repo));
    const QList<GitWorktree> worktrees = m_gitVM->worktrees();

    QList<RepoSwitcherItem> worktreeItems;
    std::optional<QString> worktreeLabel;
    for (const GitWorktree &worktree : worktrees) {
        const bool current = activePath && worktree.path == *activePath;
        const QString name = QFileInfo(worktree.path).fileName();
        // The first matching worktree gives the label; a later duplicate match is still marked
        // current but does not change the label.
        if (current && !worktreeLabel)
            worktreeLabel = name;
        // The open worktree is flagged current and gets false for the following flag; picking an
        // item connects the app to that worktree's path.
        worktreeItems << RepoSwitcherItem{worktree.path, name, std::nullopt, current, !current,
                                          [this, path = worktree.path] { m_appState.connectRepo(path); }};
    }
    m_worktrees->setItems(worktreeItems);
    // Label order: the matched worktree's folder name, then "worktree" when no repository is open,
    // then the repository's last path part, so "/src/app/" shows as "app".
    m_worktrees->setCurrentLabel(worktreeLabel ? *worktreeLabel
                                 : repo.isEmpty() ? QStringLiteral("worktree")
                                                  : QFileInfo(QDir::cleanPath(repo)).fileName());
    // A lone worktree gives nothing to switch to, so the switcher shows only with two or more.
    m_worktrees->setVisible(worktrees.size() >= 2);

    // Maps a branch name to the text shown after "in " for that branch.
    const QHash<QString, QString> busy = busyBranches(worktrees, activePath);
    const QString currentBranch = m_gitVM->currentBranch();
    QList<RepoSwitcherItem> branchItems;
    for (const GitBranch &branch : m_gitVM->branches()) {
        // Only local branches can be switched to here; remote ones are skipped.
        if (branch.isRemote)
            continue;
        const auto holder = busy.constFind(branch.name);
        const bool isCurrent = branch.name == currentBranch;
        // A branch found in the busy map gets the subtitle "in " plus the map's value, and like
        // the current branch it gets false for the last flag. Picking a branch calls switchBranch
        // with its name.
        branchItems << RepoSwitcherItem{
            branch.name, branch.name,
            holder != busy.constEnd() ? std::optional(QStringLiteral("in ") + *holder) : std::nullopt, isCurrent,
            holder == busy.constEnd() && !isCurrent, [this, name = branch.name] { m_gitVM->switchBranch(name); }};
    }
    m_branches->setItems(branchItems);
    m_branches->setCurrentLabel(currentBranch);

    // The compare base is chosen from every branch name, remote ones included.
    QStringList names;
    for (const GitBranch &branch : m_gitVM->branches())
        names << branch.name;
    const auto base = GitViewModel::defaultCompareBase(names);
    // Hidden when there is no base, when the base is the current branch, or when the current
    // branch name is empty; with no base the text still reads "Compare vs ".
    m_compare->setVisible(base && *base != currentBranch && !currentBranch.isEmpty());
    m_compare->setText(QStringLiteral("Compare vs ") + base.value_or(QString()));
    m_compare->setAccessibleName(m_compare->text());
}

void BranchHeader::openStashPopover()
{
    // Only one popover at a time. m_popover is a QPointer, so it turns null once the popover
    // deletes itself on close, and the next click opens a new one.
    if (m_popover)
        return;
    // Seeded with the saved draft. Whether Stash All is enabled is fixed at opening from
    // hasChanges and is not updated while the popover is open.
    m_popover = new StashPopover(m_stashMessage, m_gitVM->hasChanges(), this);
    // Each keystroke is saved, so a popover dismissed by clicking outside keeps its draft for the
    // next opening.
    connect(m_popover, &StashPopover::messageEdited, this, [this](const QString &text) { m_stashMessage = text; });
    connect(m_popover, &StashPopover::stashRequested, this, [this](const QString &message) {
        // A message of only whitespace becomes nullopt, so the view model stashes without a
        // message.
        const QString trimmed = message.trimmed();
        m_gitVM->stash(trimmed.isEmpty() ? std::nullopt : std::optional(trimmed));
        // The draft is cleared after a stash or a cancel; only a dismissal keeps it.
        m_stashMessage.clear();
        m_popover->close();
    });
    connect(m_popover, &StashPopover::cancelled, this, [this] {
        m_stashMessage.clear();
        m_popover->close();
    });
    // Placed under the stash button, with focus in the message field so the user can type at once.
    PopupPlacement::showBelow(m_popover, m_stash);
    m_popover->messageField()->setFocus();
}

// ---- Stash popover ----

StashPopover::StashPopover(const QString &message, bool canStash, QWidget *parent) : QWidget(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("stashPopover"));
    // close() deletes the popover, which clears BranchHeader's QPointer; the Qt::Popup flag closes
    // it on a click outside.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Stash Changes"), this);
    title->setFont(CVDesignTokens::zoomedFont(13, W::semibold));
    column->addWidget(title);
    m_message = new QLineEdit(message, this);
    m_message->setObjectName(QStringLiteral("stashMessage"));
    m_message->setAccessibleName(QStringLiteral("Stash message"));
    m_message->setPlaceholderText(QStringLiteral("Message (optional)"));
    // A fixed width sets the popover's width, since the title and buttons need less.
    m_message->setFixedWidth(220);
    column->addWidget(m_message);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("stashCancel"));
    m_cancel->setAccessibleName(m_cancel->text());
    m_cancel->setFlat(true);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_stashAll = new QPushButton(QStringLiteral("Stash All"), this);
    m_stashAll->setObjectName(QStringLiteral("stashAll"));
    m_stashAll->setAccessibleName(m_stashAll->text());
    m_stashAll->setDefault(true);
    // Stash All is disabled when there was nothing to stash at opening; Cancel always works.
    m_stashAll->setEnabled(canStash);
    buttons->addWidget(m_stashAll);
    column->addLayout(buttons);
    // textEdited fires only on user edits, so the seeded text does not echo back as an edit.
    connect(m_message, &QLineEdit::textEdited, this, &StashPopover::messageEdited);
    connect(m_cancel, &QPushButton::clicked, this, &StashPopover::cancelled);
    // Sends the field's text as it stands; trimming happens in BranchHeader.
    connect(m_stashAll, &QPushButton::clicked, this, [this] { Q_EMIT stashRequested(m_message->text()); });
}

} // namespace corvane

// The rows of the worktree list: summary line, hover buttons, context menu, badges and the
// expanded details panel.
#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ViewModels/AppState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/EditorPicker.h"
#include "Views/Git/DiffWindow.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/WorktreesView.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;
using TS = CVDesignTokens::TextStyle;

// The colour of a merged pull request's badge.
QColor purple()
{
    return QColor(175, 82, 222);
}

// One worktree's card: paints its own background and focus border, reports hover, a click
// outside its buttons and a secondary click.
class RowFrame : public QWidget
{
public:
    // Each callback is checked before use, so a row that never sets one ignores that event.
    // hovered gets true on enter and false on leave.
    std::function<void(bool)> hovered;
    std::function<void()> clicked;
    std::function<void(const QPoint &)> menuRequested;
    // Colours read by paintEvent; the owner sets them and calls update().
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;

    explicit RowFrame(QWidget *parent = nullptr) : QWidget(parent)
    {
        setAttribute(Qt::WA_Hover);
        // A fixed vertical policy keeps the card at its size-hint height inside the list.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The rect is inset by 1 px so the 2 px border, stroked on the path's centre line, is not
        // clipped at the widget's edges.
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        painter.fillPath(shape, fill);
        // A fully transparent border skips the stroke, leaving only the fill.
        if (border.alpha() > 0) {
            painter.setPen(QPen(border, 2));
            painter.drawPath(shape);
        }
    }
    void enterEvent(QEnterEvent *) override
    {
        if (hovered)
            hovered(true);
    }
    void leaveEvent(QEvent *) override
    {
        if (hovered)
            hovered(false);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The click counts only when the left button is released inside the card, so dragging out
        // before release cancels it. Presses on the tool buttons are taken by those buttons and do
        // not reach the card.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked)
            clicked();
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // The global position is what QMenu::popup expects.
        if (menuRequested)
            menuRequested(event->globalPos());
    }
};

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Plain text so branch names, paths or messages holding '<' are never read as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// A rounded label on a tinted capsule.
QLabel *capsule(const QString &text, const QFont &font, const QColor &textColor, const QColor &fill, int hMargin,
                QWidget *parent)
{
    auto *l = label(text, font, textColor, parent);
    // The style sheet colour overrides the palette colour set by label(). The first arg() fills %1
    // and %2, the second fills %3: hMargin 6 gives "padding: 1px 6px".
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; padding: 1px %3px; }")
                         .arg(GitColors::cssColor(textColor), GitColors::cssColor(fill))
                         .arg(hMargin));
    return l;
}

QToolButton *plainButton(const QString &name, const QString &tip, const QIcon &icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    // The tip doubles as the accessible name, since the button shows only an icon.
    button->setAccessibleName(tip);
    button->setToolTip(tip);
    button->setIcon(icon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(15, 15));
    return button;
}

} // namespace

WorktreesView::BadgeStyle WorktreesView::prBadgeStyle(const GitHubPullRequest &pr)
{
    // Merged is tested first and closed before draft, so a closed draft shows red "closed". The
    // state is compared in lower case: number 42 with state "CLOSED" gives "PR #42 closed".
    const QString number = QString::number(pr.number);
    if (pr.isMerged())
        return {purple(), QStringLiteral("PR #%1 merged").arg(number)};
    if (pr.state.toLower() == QLatin1String("closed"))
        return {GitColors::red(), QStringLiteral("PR #%1 closed").arg(number)};
    if (pr.draft)
        return {GitColors::gray(), QStringLiteral("PR #%1 (draft)").arg(number)};
    return {GitColors::green(), QStringLiteral("PR #%1 open").arg(number)};
}

QColor WorktreesView::fileColor(const GitFileStatus &file)
{
    // Priority is conflicted (red), then untracked on either side (gray), then staged (green).
    // Everything else, such as an unstaged modification, is orange.
    if (file.isConflicted())
        return GitColors::red();
    if (file.indexStatus == GitFileStatusType::untracked || file.workingStatus == GitFileStatusType::untracked)
        return GitColors::gray();
    if (file.isStaged())
        return GitColors::green();
    return GitColors::orange();
}

QIcon WorktreesView::menuIcon(const QString &name, const QColor &color)
{
    // An unknown symbol name falls back to "square", so a menu item never lacks an icon.
    return SymbolIcon::icon(SymbolIcon::contains(name) ? name : QStringLiteral("square"), color);
}

QWidget *WorktreesView::statusBadges(const WorktreeStatus &status)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("worktreeStatusBadges"));
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    const QFont font = CVDesignTokens::zoomedFont(10, W::medium);
    // A count below 1 adds nothing, so a clean worktree that is neither ahead nor behind yields an
    // empty box. An empty symbol draws a 6 px dot with wider spacing (3 vs 1) instead of an arrow
    // icon.
    const auto add = [&](int count, const QString &symbol, const QColor &color, const QString &name) {
        if (count < 1)
            return;
        auto *badge = new QWidget(box);
        badge->setObjectName(name);
        auto *parts = new QHBoxLayout(badge);
        parts->setContentsMargins(0, 0, 0, 0);
        parts->setSpacing(symbol.isEmpty() ? 3 : 1);
        auto *mark = new QLabel(badge);
        if (symbol.isEmpty()) {
            // A new QPixmap holds undefined pixels, so it is cleared to transparent before the dot
            // is drawn.
            QPixmap dot(6, 6);
            dot.fill(Qt::transparent);
            QPainter painter(&dot);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(color);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(0, 0, 6, 6);
            mark->setPixmap(dot);
        } else {
            mark->setPixmap(SymbolIcon::icon(symbol, color).pixmap(9, 9));
        }
        parts->addWidget(mark);
        auto *number = label(QString::number(count), font, color, badge);
        // The count label's name is the badge's name plus "Count", e.g. "worktreeAheadBadgeCount".
        number->setObjectName(name + QStringLiteral("Count"));
        parts->addWidget(number);
        line->addWidget(badge);
    };
    add(status.dirtyCount, QString(), GitColors::orange(), QStringLiteral("worktreeDirtyBadge"));
    add(status.ahead, QStringLiteral("arrow.up"), GitColors::green(), QStringLiteral("worktreeAheadBadge"));
    add(status.behind, QStringLiteral("arrow.down"), GitColors::blue(), QStringLiteral("worktreeBehindBadge"));
    return box;
}

QWidget *WorktreesView::prBadge(const GitWorktree &worktree)
{
    // A detached worktree (empty branch) or a branch with no known pull request gets no badge, and
    // buildTitleLine then skips it.
    if (worktree.branch.isEmpty() || !m_prsByBranch.contains(worktree.branch))
        return nullptr;
    const GitHubPullRequest pr = m_prsByBranch.value(worktree.branch);
    const BadgeStyle style = prBadgeStyle(pr);
    // The capsule shows only "#42" on the style colour at 12% opacity; the full help text goes to
    // the tooltip and the accessible name. It has no parent until the title line's layout adds it.
    auto *badge = capsule(QStringLiteral("#") + QString::number(pr.number), CVDesignTokens::zoomedFont(10, W::medium),
                          style.color, GitColors::withOpacity(style.color, 0.12), 5, nullptr);
    badge->setObjectName(QStringLiteral("worktreePRBadge"));
    badge->setToolTip(style.help);
    badge->setAccessibleName(style.help);
    return badge;
}

QWidget *WorktreesView::buildTitleLine(const GitWorktree &worktree, bool active)
{
    const QColor accent = m_theme.accentColor.color();
    auto *title = new QWidget;
    auto *line = new QHBoxLayout(title);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // A detached worktree shows "(detached)" in place of a branch name.
    auto *branch = label(worktree.branch.isEmpty() ? QStringLiteral("(detached)") : worktree.branch,
                         CVDesignTokens::zoomedFont(12, W::medium, true),
                         CVDesignTokens::textColor(TS::primary, m_theme.isDark), title);
    branch->setObjectName(QStringLiteral("worktreeBranch"));
    line->addWidget(branch);
    const QFont caption = CVDesignTokens::zoomedFont(10, W::regular);
    // Marks follow the branch in a fixed order: main, active, pin, lock, prunable, status badges,
    // then the pull request badge.
    if (worktree.isMain)
        line->addWidget(capsule(QStringLiteral("main"), caption, accent, GitColors::withOpacity(accent, 0.12), 6, title));
    if (active) {
        auto *mark = capsule(QStringLiteral("active"), CVDesignTokens::zoomedFont(10, W::semibold), Qt::white, accent, 6, title);
        mark->setObjectName(QStringLiteral("worktreeActiveMark"));
        line->addWidget(mark);
    }
    const auto symbol = [&](const QString &name, const QColor &color, const QString &objectName) {
        auto *mark = new QLabel(title);
        mark->setObjectName(objectName);
        mark->setPixmap(SymbolIcon::icon(name, color).pixmap(10, 10));
        line->addWidget(mark);
    };
    if (m_pinnedPaths.contains(worktree.path))
        symbol(QStringLiteral("pin.fill"), accent, QStringLiteral("worktreePinMark"));
    if (worktree.isLocked)
        symbol(QStringLiteral("lock.fill"), GitColors::orange(), QStringLiteral("worktreeLockMark"));
    if (worktree.isPrunable) {
        auto *mark = capsule(QStringLiteral("prunable"), caption, GitColors::red(), GitColors::withOpacity(GitColors::red(), 0.1), 5, title);
        mark->setObjectName(QStringLiteral("worktreePrunableMark"));
        line->addWidget(mark);
    }
    // Status badges appear only once a status for this path is in m_statuses.
    if (m_statuses.contains(worktree.path))
        line->addWidget(statusBadges(m_statuses.value(worktree.path)));
    if (QWidget *badge = prBadge(worktree))
        line->addWidget(badge);
    // The trailing stretch keeps all marks packed against the branch name.
    line->addStretch(1);
    return title;
}

// The whole card is built from the view's current state. Active, expanded, hovered and focused are
// each derived from the stored worktree IDs matching this path, so the row is rebuilt to change
// them, except hover, which the frame's callback updates in place.
QWidget *WorktreesView::buildRow(const GitWorktree &worktree)
{
    const QColor accent = m_theme.accentColor.color();
    const QColor secondary = CVDesignTokens::textColor(TS::secondary, m_theme.isDark);
    const QColor tertiary = CVDesignTokens::textColor(TS::tertiary, m_theme.isDark);
    const QString path = worktree.path;
    const bool active = isActive(worktree);
    const bool expanded = m_expandedWorktreeID == path;

    auto *frame = new RowFrame;
    frame->setObjectName(QStringLiteral("worktreeRow"));
    // Screen readers get the branch, or the path for a detached worktree.
    frame->setAccessibleName(worktree.branch.isEmpty() ? path : worktree.branch);
    frame->setProperty("worktreePath", path);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);
    auto *summary = new QHBoxLayout;
    summary->setSpacing(8);
    auto *folder = new QLabel(frame);
    folder->setPixmap(SymbolIcon::icon(worktree.isMain ? QStringLiteral("house.fill") : QStringLiteral("square.on.square"),
                                       worktree.isMain ? accent : secondary)
                          .pixmap(13, 13));
    summary->addWidget(folder, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(buildTitleLine(worktree, active));
    auto *pathLabel = new ElidedLabel(Qt::ElideMiddle, frame);
    pathLabel->setObjectName(QStringLiteral("worktreePath"));
    pathLabel->setFont(CVDesignTokens::zoomedFont(10, W::regular));
    pathLabel->setFullText(path);
    QPalette pal = pathLabel->palette();
    pal.setColor(QPalette::WindowText, tertiary);
    pathLabel->setPalette(pal);
    text->addWidget(pathLabel);
    // value() returns a default status when the path is missing, so contains() is what decides.
    // The line reads as the subject, " · ", then lastRelative.
    if (const WorktreeStatus status = m_statuses.value(path); m_statuses.contains(path) && !status.lastSubject.isEmpty()) {
        auto *subject = new ElidedLabel(Qt::ElideRight, frame);
        subject->setObjectName(QStringLiteral("worktreeLastCommit"));
        subject->setFont(CVDesignTokens::zoomedFont(10, W::regular));
        subject->setFullText(status.lastSubject + QStringLiteral(" · ") + status.lastRelative);
        subject->setPalette(pal);
        text->addWidget(subject);
    }
    summary->addLayout(text, 1);
    auto *hash = label(worktree.commitHash, CVDesignTokens::zoomedFont(10, W::regular, true), tertiary, frame);
    summary->addWidget(hash, 0, Qt::AlignTop);

    auto *buttons = new QWidget(frame);
    buttons->setObjectName(QStringLiteral("worktreeHoverButtons"));
    auto *buttonLine = new QHBoxLayout(buttons);
    buttonLine->setContentsMargins(0, 0, 0, 0);
    buttonLine->setSpacing(10);
    // The editor button exists only when a default editor is set; the lambda keeps its own copy of
    // that editor.
    if (const auto editor = defaultEditor()) {
        auto *open = plainButton(QStringLiteral("worktreeEditorButton"), QStringLiteral("Open in ") + editor->name,
                                 EditorPicker::editorIcon(*editor, secondary), buttons);
        connect(open, &QToolButton::clicked, this,
                [path, editor = *editor] { EditorPicker::openShowingFailure(path, editor); });
        buttonLine->addWidget(open);
    }
    auto *chat = plainButton(QStringLiteral("worktreeNewChatButton"), QStringLiteral("New chat in this worktree"),
                             SymbolIcon::icon(QStringLiteral("plus.bubble"), accent), buttons);
    connect(chat, &QToolButton::clicked, this, [this, worktree] { newChatHere(worktree); });
    buttonLine->addWidget(chat);
    // The main worktree cannot be removed, so it gets no remove button.
    if (!worktree.isMain) {
        auto *remove = plainButton(QStringLiteral("worktreeRemoveButton"), QStringLiteral("Remove worktree"),
                                   SymbolIcon::icon(QStringLiteral("trash"), GitColors::withOpacity(GitColors::red(), 0.7)),
                                   buttons);
        connect(remove, &QToolButton::clicked, this, [this, worktree] { requestRemoval(worktree, false); });
        buttonLine->addWidget(remove);
    } else {
        // The main worktree's line keeps the remove button's room, so the hashes line up.
        auto *room = new QWidget(buttons);
        room->setFixedSize(chat->sizeHint());
        buttonLine->addWidget(room);
    }
    // Hidden buttons keep their place, so the line does not jump under the pointer.
    QSizePolicy keep = buttons->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    buttons->setSizePolicy(keep);
    // A row rebuilt while the pointer is over it starts with its buttons showing, since
    // m_hoveredWorktreeID still names it.
    buttons->setVisible(m_hoveredWorktreeID == path);
    summary->addWidget(buttons, 0, Qt::AlignTop);

    auto *chevron = new QLabel(frame);
    chevron->setObjectName(QStringLiteral("worktreeChevron"));
    const QPixmap down = SymbolIcon::icon(QStringLiteral("chevron.down"), secondary).pixmap(10, 10);
    // The expanded chevron is the down arrow turned 180 degrees.
    chevron->setPixmap(expanded ? down.transformed(QTransform().rotate(180)) : down);
    summary->addWidget(chevron, 0, Qt::AlignTop);
    column->addLayout(summary);
    // Only the expanded row gets the details panel, which reads the single expanded worktree's
    // files and commits.
    if (expanded)
        column->addWidget(buildDetails());

    // An active row keeps its accent tint (10%) whether hovered or not; otherwise hover gives a
    // light gray (8%).
    frame->fill = active ? GitColors::withOpacity(accent, 0.1)
                         : m_hoveredWorktreeID == path ? GitColors::withOpacity(GitColors::gray(), 0.08) : QColor(Qt::transparent);
    frame->border = m_focusedWorktreeID == path ? accent : QColor(Qt::transparent);
    // On leave the hovered ID is cleared only if it still names this row, so a leave arriving
    // after another row's enter does not wipe that row's hover. The fill follows the same rule as
    // at construction.
    frame->hovered = [this, frame, buttons, path, active, accent](bool in) {
        if (in)
            m_hoveredWorktreeID = path;
        else if (m_hoveredWorktreeID == path)
            m_hoveredWorktreeID.reset();
        buttons->setVisible(in);
        frame->fill = active ? GitColors::withOpacity(accent, 0.1)
                             : in ? GitColors::withOpacity(GitColors::gray(), 0.08) : QColor(Qt::transparent);
        frame->update();
    };
    frame->clicked = [this, worktree] {
        // After the click's event: the row is rebuilt.
        QMetaObject::invokeMethod(this, [this, worktree] { toggleExpand(worktree); }, Qt::QueuedConnection);
    };
    frame->menuRequested = [this, worktree](const QPoint &at) {
        // The menu is parented to the view and deletes itself when closed; popup() returns at
        // once.
        QMenu *menu = rowMenu(worktree, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    };
    return frame;
}

// The main worktree gets only "Open as active repo", "Copy Path" and "Open in File Manager". Every
// other worktree adds pin, sync, rebase, archive and both removals.
QMenu *WorktreesView::rowMenu(const GitWorktree &worktree, QWidget *parent)
{
    const QColor color = CVDesignTokens::textColor(TS::primary, m_theme.isDark);
    const auto icon = [&](const QString &name) { return SymbolIcon::icon(name, color); };
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("worktreeRowMenu"));
    menu->setAccessibleName(QStringLiteral("Worktree actions"));
    // Each action gets an object name for lookup and is connected with the view as context, so its
    // lambda is dropped if the view goes away.
    const auto add = [&](QMenu *into, const QString &name, const QIcon &image, const QString &text,
                         std::function<void()> action) {
        QAction *item = into->addAction(image, text);
        item->setObjectName(name);
        connect(item, &QAction::triggered, this, std::move(action));
        return item;
    };
    const QString path = worktree.path;
    const bool main = worktree.isMain;
    if (!main) {
        const bool pinned = m_pinnedPaths.contains(path);
        // The item's icon and text show the opposite of the current pin state.
        add(menu, QStringLiteral("worktreePinAction"), icon(pinned ? QStringLiteral("pin.slash") : QStringLiteral("pin")),
            pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), [this, worktree] { togglePin(worktree); });
    }
    add(menu, QStringLiteral("worktreeOpenActiveAction"), icon(QStringLiteral("square.on.square")),
        QStringLiteral("Open as active repo"), [this, path] {
            // The worktree becomes the connected repository, and the Git section switches to its
            // changes.
            m_appState.connectRepo(path);
            m_appState.setSelectedGitSection(GitSection::changes);
        });
    if (!main) {
        const std::optional<QString> base = m_gitVM->defaultSyncBase();
        // Sync is offered only when a default base exists and differs from the worktree's own
        // branch.
        if (base && *base != worktree.branch)
            add(menu, QStringLiteral("worktreeSyncOntoAction"), menuIcon(QStringLiteral("rebase"), color),
                QStringLiteral("Sync onto ") + *base, [this, path, base = *base] { m_gitVM->syncWorktree(path, base); });
        QMenu *rebase = menu->addMenu(menuIcon(QStringLiteral("rebase"), color), QStringLiteral("Rebase onto"));
        rebase->setObjectName(QStringLiteral("worktreeRebaseMenu"));
        rebase->menuAction()->setObjectName(QStringLiteral("worktreeRebaseMenuAction"));
        QList<GitBranch> local = m_gitVM->localBranches();
        // A worktree cannot rebase onto its own branch, so that local branch is dropped. Remote
        // branches are kept as they are.
        local.removeIf([&](const GitBranch &b) { return b.name == worktree.branch; });
        const QList<GitBranch> remote = m_gitVM->remoteBranches();
        if (local.isEmpty() && remote.isEmpty())
            rebase->addAction(QStringLiteral("No branches"))->setEnabled(false);
        const auto addBranch = [&](const GitBranch &branch) {
            // The action name carries the branch, e.g. "worktreeRebaseOnto:main". Each lambda
            // copies the name, since `branch` lives only during the loop.
            add(rebase, QStringLiteral("worktreeRebaseOnto:") + branch.name, QIcon(), branch.name,
                [this, path, name = branch.name] { m_gitVM->rebaseWorktree(path, name); });
        };
        for (const GitBranch &branch : local)
            addBranch(branch);
        if (!remote.isEmpty())
            rebase->addSeparator();
        for (const GitBranch &branch : remote)
            addBranch(branch);
        const bool archived = m_archivedPaths.contains(path);
        add(menu, QStringLiteral("worktreeArchiveAction"),
            icon(archived ? QStringLiteral("tray.and.arrow.up") : QStringLiteral("archivebox")),
            archived ? QStringLiteral("Unarchive") : QStringLiteral("Archive"), [this, worktree] { toggleArchive(worktree); });
    }
    menu->addSeparator();
    add(menu, QStringLiteral("worktreeCopyPathAction"), icon(QStringLiteral("doc.on.doc")), QStringLiteral("Copy Path"),
        [path] {
            // The clipboard is cleared first, then given the path as plain text.
            QApplication::clipboard()->clear();
            QApplication::clipboard()->setText(path);
        });
    add(menu, QStringLiteral("worktreeOpenFolderAction"), icon(QStringLiteral("folder")),
        QStringLiteral("Open in File Manager"), [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    if (!main) {
        menu->addSeparator();
        add(menu, QStringLiteral("worktreeRemoveAction"), icon(QStringLiteral("trash")), QStringLiteral("Remove Worktree"),
            [this, worktree] { requestRemoval(worktree, false); });
        add(menu, QStringLiteral("worktreeForceRemoveAction"), icon(QStringLiteral("trash.circle")),
            QStringLiteral("Force Remove"), [this, worktree] { requestRemoval(worktree, true); });
    }
    return menu;
}

void WorktreesView::newChatHere(const GitWorktree &worktree)
{
    // The path is stored as a recent repository, and a chat pane is added only if the split view
    // model exists. The Git section is then cleared and the sidebar moved to chat.
    m_appState.rememberRecentRepo(worktree.path);
    if (ClaudeTerminalSplitViewModel *panes = m_appState.getClaudeTerminalSplitVM())
        panes->addPane(worktree.path);
    m_appState.setSelectedGitSection(std::nullopt);
    m_appState.setSelectedSection(SidebarSection::chat);
}

// ---- Details panel ----

void WorktreesView::openFileDiff(const GitFileStatus &file)
{
    // Nothing happens when no row is expanded; otherwise the diff is read in the expanded
    // worktree, the one the listed files came from.
    if (m_expandedWorktreeID)
        DiffWindow::open(m_appState, {DiffWindowRequest::WorktreeFile{*m_expandedWorktreeID, file}});
}

void WorktreesView::openCommitDiff(const GitCommitLog &commit)
{
    if (m_expandedWorktreeID)
        DiffWindow::open(m_appState, {DiffWindowRequest::WorktreeCommit{*m_expandedWorktreeID, commit}});
}

// The panel has a two-tab switch for Changes or Changelog over a list of clickable rows, each of
// which opens a diff window.
QWidget *WorktreesView::buildDetails()
{
    const QColor accent = m_theme.accentColor.color();
    const QColor secondary = CVDesignTokens::textColor(TS::secondary, m_theme.isDark);
    const QColor tertiary = CVDesignTokens::textColor(TS::tertiary, m_theme.isDark);
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("worktreeDetails"));
    auto *column = new QVBoxLayout(panel);
    // The 28 px left margin indents the panel under the summary text rather than the folder icon.
    column->setContentsMargins(28, 4, 0, 0);
    column->setSpacing(6);

    auto *tabs = new QWidget(panel);
    tabs->setObjectName(QStringLiteral("worktreeDetailsTabs"));
    tabs->setStyleSheet(QStringLiteral("#worktreeDetailsTabs { background: %1; border-radius: 7px; }")
                            .arg(GitColors::cssColor(m_theme.surfaceSecondary())));
    // A plain QWidget paints a style-sheet background only with WA_StyledBackground set.
    tabs->setAttribute(Qt::WA_StyledBackground);
    auto *tabLine = new QHBoxLayout(tabs);
    tabLine->setContentsMargins(2, 2, 2, 2);
    tabLine->setSpacing(3);
    for (const auto &[title, tab] : {std::pair{QStringLiteral("Changes"), ExpandTab::changes},
                                     std::pair{QStringLiteral("Changelog"), ExpandTab::changelog}}) {
        // The selected tab is white semibold text on the accent colour; the other is secondary
        // text on a transparent background.
        const bool selected = m_expandTab == tab;
        auto *button = new QToolButton(tabs);
        button->setObjectName(QStringLiteral("worktreeTab") + title);
        button->setAccessibleName(title);
        button->setText(title);
        button->setFont(CVDesignTokens::zoomedFont(10, selected ? W::semibold : W::regular));
        button->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 5px;"
                                             " padding: 3px 10px; }")
                                  .arg(GitColors::cssColor(selected ? QColor(Qt::white) : secondary),
                                       selected ? GitColors::cssColor(accent) : QStringLiteral("transparent")));
        connect(button, &QToolButton::clicked, this, [this, tab] {
            // selectTab is queued so it runs after the button's clicked signal has returned.
            QMetaObject::invokeMethod(this, [this, tab] { selectTab(tab); }, Qt::QueuedConnection);
        });
        tabLine->addWidget(button);
    }
    column->addWidget(tabs, 0, Qt::AlignLeft);

    auto *list = new QVBoxLayout;
    list->setSpacing(3);
    const auto emptyText = [&](const QString &text) {
        auto *l = label(text, CVDesignTokens::zoomedFont(10, W::regular), tertiary, panel);
        l->setObjectName(QStringLiteral("worktreeDetailsEmpty"));
        list->addWidget(l);
    };
    // Each entry is an auto-raised QToolButton holding its own layout of labels, expanding across
    // the width. It returns the button and that layout for the caller to fill.
    const auto rowButton = [&](const QString &name, const QString &accessible, std::function<void()> action) {
        auto *button = new QToolButton(panel);
        button->setObjectName(name);
        button->setAccessibleName(accessible);
        button->setAutoRaise(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *line = new QHBoxLayout(button);
        line->setContentsMargins(0, 1, 0, 1);
        line->setSpacing(8);
        connect(button, &QToolButton::clicked, this, std::move(action));
        hoverBrighten(button, 0.08, 1.0);
        list->addWidget(button);
        return std::pair{button, line};
    };
    if (m_expandTab == ExpandTab::changes) {
        // An empty list shows a placeholder line in place of rows.
        if (m_expandedFiles.isEmpty())
            emptyText(QStringLiteral("No uncommitted changes"));
        for (const GitFileStatus &file : m_expandedFiles) {
            auto [button, line] = rowButton(QStringLiteral("worktreeFileRow"), file.path, [this, file] { openFileDiff(file); });
            line->setSpacing(6);
            auto *dot = new QLabel(button);
            // The 5 px dot takes its colour from fileColor; the painter is ended before setPixmap
            // so drawing is finished.
            QPixmap pixmap(5, 5);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fileColor(file));
            painter.drawEllipse(0, 0, 5, 5);
            painter.end();
            dot->setPixmap(pixmap);
            line->addWidget(dot);
            auto *name = new ElidedLabel(Qt::ElideMiddle, button);
            name->setFont(CVDesignTokens::zoomedFont(10, W::regular, true));
            name->setFullText(file.path);
            QPalette pal = name->palette();
            pal.setColor(QPalette::WindowText, secondary);
            name->setPalette(pal);
            line->addWidget(name, 1);
            // The minimum height is the name's height plus 2, matching the layout's 1 px top and
            // bottom margins.
            button->setMinimumHeight(name->sizeHint().height() + 2);
        }
    } else {
        if (m_expandedCommits.isEmpty())
            emptyText(QStringLiteral("No commits"));
        for (const GitCommitLog &commit : m_expandedCommits) {
            // The accessible name joins hash and message, e.g. "abc1234 Fix login".
            auto [button, line] = rowButton(QStringLiteral("worktreeCommitRow"), commit.shortHash + QLatin1Char(' ') + commit.message,
                                            [this, commit] { openCommitDiff(commit); });
            line->addWidget(label(commit.shortHash, CVDesignTokens::zoomedFont(10, W::regular, true), accent, button));
            auto *subject = new ElidedLabel(Qt::ElideRight, button);
            subject->setFont(CVDesignTokens::zoomedFont(10, W::regular));
            subject->setFullText(commit.message);
            QPalette pal = subject->palette();
            pal.setColor(QPalette::WindowText, secondary);
            subject->setPalette(pal);
            line->addWidget(subject, 1);
            line->addWidget(label(commit.author, CVDesignTokens::zoomedFont(9, W::regular), tertiary, button));
            // The same 1 px top and bottom margin rule as the file rows, measured on the subject
            // label.
            button->setMinimumHeight(subject->sizeHint().height() + 2);
        }
    }
    column->addLayout(list);
    return panel;
}

} // namespace corvane

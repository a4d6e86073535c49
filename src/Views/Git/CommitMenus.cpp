/*
 * Builds the commit context menus of the history screens. Each entry goes through one helper that
 * names the action, gives it an icon and connects its triggered signal to a lambda. The lambdas
 * copy the commit's id and texts but hold the view model by reference, so the view model must
 * outlive any click on the menu. historyMenu adds its sections in a fixed order and can stop
 * before the reset submenu. fileHistoryMenu offers a shorter set of the same actions.
 */
#include "Views/Git/CommitMenus.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>

#include "ViewModels/GitViewModel.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Git/GitColors.h"

namespace corvane::CommitMenus {

namespace {

// The object name gives each entry a handle that does not depend on its title. The menu is the
// connection's context, so the action is disconnected and dropped when the menu is destroyed.
QAction *item(QMenu *menu, const QString &name, const QString &title, const QIcon &icon, std::function<void()> action)
{
    QAction *entry = menu->addAction(icon, title);
    entry->setObjectName(name);
    QObject::connect(entry, &QAction::triggered, menu, std::move(action));
    return entry;
}

// Tints the symbol with the parent's window-text colour so icons follow the palette. With no
// parent it falls back to black.
QIcon symbol(const QString &name, const QWidget *parent)
{
    return SymbolIcon::icon(name, parent ? parent->palette().color(QPalette::WindowText) : QColor(Qt::black));
}

} // namespace

// Clearing first removes whatever other formats the clipboard held, so only this plain text
// remains.
void copyText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

QMenu *historyMenu(GitViewModel &gitVM, const GitCommitLog &commit, const Options &options, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("commitMenu"));
    menu->setAccessibleName(QStringLiteral("Commit actions"));
    // Copied once so that every lambda below captures its own QString by value and never refers
    // back to the commit, which the caller may free once the menu is built.
    const QString id = commit.id;
    item(menu, QStringLiteral("copySha"), QStringLiteral("Copy SHA"), symbol(QStringLiteral("number"), parent),
         [id] { copyText(id); });
    item(menu, QStringLiteral("copyMessage"), QStringLiteral("Copy Message"), symbol(QStringLiteral("doc.on.doc"), parent),
         [message = commit.message] { copyText(message); });
    menu->addSeparator();
    item(menu, QStringLiteral("cherryPick"), QStringLiteral("Cherry-pick"),
         symbol(QStringLiteral("arrow.uturn.right"), parent), [&gitVM, id] { gitVM.cherryPick(id); });
    item(menu, QStringLiteral("revert"), QStringLiteral("Revert"),
         symbol(QStringLiteral("arrow.uturn.backward.circle"), parent), [&gitVM, id] { gitVM.revertCommit(id); });
    menu->addSeparator();
    // The names are made into QStrings here: a captured string builder would point at the
    // commit and the literal after this function has returned.
    item(menu, QStringLiteral("createBranchHere"), QStringLiteral("Create Branch Here"),
         SymbolIcon::asset(QStringLiteral("branch")),
         [&gitVM, id, name = QString(QStringLiteral("branch-from-") + commit.shortHash)] {
             // For example, a short hash of "abc1234" gives the branch name "branch-from-abc1234".
             gitVM.createBranch(name, id, false);
         });
    // The entry appears only when a callback is set, and that callback is the action itself.
    if (options.worktreeHere)
        item(menu, QStringLiteral("createWorktreeHere"), QStringLiteral("Create Worktree Here"),
             SymbolIcon::asset(QStringLiteral("worktrees")), options.worktreeHere);
    // For example, a short hash of "abc1234" gives the tag name "tag-abc1234".
    item(menu, QStringLiteral("createTagHere"), QStringLiteral("Create Tag Here"), symbol(QStringLiteral("tag"), parent),
         [&gitVM, id, name = QString(QStringLiteral("tag-") + commit.shortHash)] { gitVM.createTag(name, std::nullopt, id); });
    // Without reset the menu ends at Create Tag Here, with no trailing separator and no submenu.
    if (!options.offerReset)
        return menu;
    menu->addSeparator();
    QMenu *reset = menu->addMenu(symbol(QStringLiteral("arrow.counterclockwise"), parent),
                                 QStringLiteral("Reset to This Commit"));
    reset->setObjectName(QStringLiteral("resetMenu"));
    // Names the submenu's own entry in the parent menu, so it can be looked up by name like the
    // other entries.
    reset->menuAction()->setObjectName(QStringLiteral("resetToCommit"));
    item(reset, QStringLiteral("resetSoft"), QStringLiteral("Soft (keep staged)"), symbol(QStringLiteral("tray.full"), parent),
         [&gitVM, id] { gitVM.resetTo(id, QStringLiteral("--soft")); });
    item(reset, QStringLiteral("resetMixed"), QStringLiteral("Mixed (keep unstaged)"), symbol(QStringLiteral("tray"), parent),
         [&gitVM, id] { gitVM.resetTo(id, QStringLiteral("--mixed")); });
    // The view model asks before a hard reset; the screen shows its question.
    item(reset, QStringLiteral("resetHard"), QStringLiteral("Hard (discard all)"),
         SymbolIcon::icon(QStringLiteral("trash"), GitColors::red()),
         [&gitVM, id] { gitVM.resetTo(id, QStringLiteral("--hard")); });
    return menu;
}

// Offers the same Copy SHA, Cherry-pick and Revert actions as historyMenu, without separators.
QMenu *fileHistoryMenu(GitViewModel &gitVM, const GitCommitLog &commit, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("fileCommitMenu"));
    menu->setAccessibleName(QStringLiteral("Commit actions"));
    const QString id = commit.id;
    item(menu, QStringLiteral("copySha"), QStringLiteral("Copy SHA"), symbol(QStringLiteral("number"), parent),
         [id] { copyText(id); });
    item(menu, QStringLiteral("cherryPick"), QStringLiteral("Cherry-pick"),
         symbol(QStringLiteral("arrow.uturn.right"), parent), [&gitVM, id] { gitVM.cherryPick(id); });
    item(menu, QStringLiteral("revert"), QStringLiteral("Revert"),
         symbol(QStringLiteral("arrow.uturn.backward.circle"), parent), [&gitVM, id] { gitVM.revertCommit(id); });
    return menu;
}

} // namespace corvane::CommitMenus

#pragma once

#include <functional>

#include "Models/GitModels.h"

class QMenu;
class QWidget;

namespace corvane {

class GitViewModel;

// The commit context menus of the history screens: one builder, so every member of the family
// offers the same items with the same actions.
namespace CommitMenus {

struct Options
{
    // "Create Worktree Here" (the graph's menu only) when set.
    std::function<void()> worktreeHere;
    // "Reset to This Commit" only for commits HEAD reaches.
    bool offerReset = true;
};

// Copy SHA, Copy Message | Cherry-pick, Revert | Create Branch Here, [Create Worktree Here],
// Create Tag Here | Reset to This Commit (Soft, Mixed, Hard; hard asks first). Caller owns it.
QMenu *historyMenu(GitViewModel &gitVM, const GitCommitLog &commit, const Options &options, QWidget *parent);
// The file history's menu: Copy SHA, Cherry-pick, Revert.
QMenu *fileHistoryMenu(GitViewModel &gitVM, const GitCommitLog &commit, QWidget *parent);

// Puts text alone on the clipboard.
void copyText(const QString &text);

} // namespace CommitMenus

} // namespace corvane

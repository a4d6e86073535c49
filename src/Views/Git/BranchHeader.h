#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "Models/AppTheme.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace corvane {

class AppState;
class GitViewModel;
class RepoSwitcher;
class StashPopover;

// The top row of the changes screen: worktree and branch switchers, the upstream counts and pull
// request, and the sync, stash and refresh actions. Every action is the view model's.
class BranchHeader : public QWidget
{
    Q_OBJECT
public:
    BranchHeader(AppState &appState, std::shared_ptr<GitViewModel> gitVM, QWidget *parent = nullptr);

    RepoSwitcher *worktreeSwitcher() const { return m_worktrees; }
    RepoSwitcher *branchSwitcher() const { return m_branches; }
    QToolButton *pullButton() const { return m_pull; }
    QToolButton *behindButton() const { return m_behind; }
    QToolButton *fetchButton() const { return m_fetch; }
    QToolButton *pushButton() const { return m_push; }
    QToolButton *stashButton() const { return m_stash; }
    QToolButton *publishButton() const { return m_publish; }
    QToolButton *refreshButton() const { return m_refresh; }
    // "Compare vs <base>": the current branch in the branch preview window.
    QToolButton *compareButton() const { return m_compare; }
    QLabel *unpushedBadge() const { return m_unpushed; }
    QLabel *pullRequestBadge() const { return m_pullRequest; }
    // The stash popover while it is open.
    StashPopover *stashPopover() const { return m_popover; }
    void openStashPopover();
    QString stashMessage() const { return m_stashMessage; }

Q_SIGNALS:
    // The Publish button of a repository without a remote.
    void publishRequested();

private:
    void applyTheme(const AppTheme &theme);
    void refresh();
    void refreshSwitchers();

    AppState &m_appState;
    std::shared_ptr<GitViewModel> m_gitVM;
    AppTheme m_theme;
    RepoSwitcher *m_worktrees = nullptr;
    RepoSwitcher *m_branches = nullptr;
    QLabel *m_pullRequest = nullptr;
    QLabel *m_unpushed = nullptr;
    QToolButton *m_behind = nullptr;
    QToolButton *m_pull = nullptr;
    QToolButton *m_fetch = nullptr;
    QToolButton *m_push = nullptr;
    QToolButton *m_publish = nullptr;
    QToolButton *m_stash = nullptr;
    QToolButton *m_refresh = nullptr;
    QToolButton *m_compare = nullptr;
    QPointer<StashPopover> m_popover;
    QString m_stashMessage; // kept when the popover is dismissed
};

// Sets the tracked changes aside in one stash with an optional message.
class StashPopover : public QWidget
{
    Q_OBJECT
public:
    StashPopover(const QString &message, bool canStash, QWidget *parent = nullptr);

    QLineEdit *messageField() const { return m_message; }
    QPushButton *stashAllButton() const { return m_stashAll; }
    QPushButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void stashRequested(const QString &message);
    void cancelled();
    void messageEdited(const QString &message);

private:
    QLineEdit *m_message = nullptr;
    QPushButton *m_stashAll = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace corvane

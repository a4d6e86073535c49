#pragma once

#include <QPointer>
#include <QWidget>

#include "Models/GitModels.h"
#include "Views/Git/AuthorFilter.h"
#include "Views/Git/BranchTree.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace corvane {

class AnimationLoaderView;
class BranchesView;

// One commit of the selected branch: avatar on the lane, hash in the author's colour, subject,
// author and age. A click shows its files; right click opens its menu.
class CommitRow : public QWidget
{
    Q_OBJECT
public:
    CommitRow(BranchesView &screen, const GitCommitLog &commit, QWidget *parent = nullptr);
    const GitCommitLog &commit() const { return m_commit; }
    // Hovered counts only while no commit is selected.
    bool countsAsHovered() const;
    bool isSelected() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    BranchesView &m_screen;
    GitCommitLog m_commit;
    QLabel *m_message = nullptr;
};

// The right pane: the selected branch's header, its open pull request and its commits.
class BranchCommitPanel : public QWidget
{
    Q_OBJECT
public:
    explicit BranchCommitPanel(BranchesView &screen, QWidget *parent = nullptr);

    // The distinct authors of the branch's commits, first appearance first.
    QList<BranchAuthor> uniqueCommitAuthors() const;
    // The branch's commits narrowed by the chosen authors.
    QList<GitCommitLog> filteredBranchCommits() const;

    QLabel *branchName() const { return m_name; }
    QLabel *countBadge() const { return m_count; }
    QToolButton *authorButton() const { return m_authorButton; }
    QToolButton *pullRequestBanner() const { return m_banner; }
    // Opens the branch in the branch preview window.
    QToolButton *viewAsPRButton() const { return m_viewAsPR; }
    AnimationLoaderView *loader() const { return m_loader; }
    QList<CommitRow *> rows() const;
    CommitRow *row(const QString &commitId) const;
    // "placeholder" (no branch), "empty" ("No commits") or "list".
    QString bodyState() const;
    AuthorFilterPopover *authorPopover() const { return m_popover; }
    void openAuthorFilter();

private:
    void refresh();
    void rebuildRows();
    void refreshHeader();

    BranchesView &m_screen;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_placeholder = nullptr;
    QWidget *m_branchPage = nullptr;
    QLabel *m_mark = nullptr;
    QLabel *m_name = nullptr;
    QToolButton *m_authorButton = nullptr;
    AnimationLoaderView *m_loader = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_banner = nullptr;
    QToolButton *m_viewAsPR = nullptr;
    QWidget *m_bannerDivider = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_empty = nullptr;
    QScrollArea *m_list = nullptr;
    QPointer<AuthorFilterPopover> m_popover;
};

} // namespace corvane

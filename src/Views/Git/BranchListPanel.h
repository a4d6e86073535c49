#pragma once

#include <QPointer>
#include <QWidget>

#include "Models/GitModels.h"
#include "Views/Components/LazyRowList.h"
#include "Views/Git/AuthorFilter.h"
#include "Views/Git/BranchTree.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace corvane {

class BranchesView;

// One branch of the tree: state marks, counts and badges; click selects, double click checks
// out, right click opens its menu; a drag carries its full name, a drop of another listed
// branch asks whether to merge or rebase.
class BranchRow : public QWidget
{
    Q_OBJECT
public:
    BranchRow(BranchesView &screen, const GitBranch &branch, const QString &displayName, int level,
              QWidget *parent = nullptr);

    const GitBranch &branch() const { return m_branch; }
    bool isDirty() const;
    bool isSelected() const;
    // The fill the row shows now: "drop", "selected", "hovered", "current" or "none".
    QString backgroundRole() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void startDrag();

    BranchesView &m_screen;
    GitBranch m_branch;
    QPoint m_pressPos;
    bool m_pressed = false;
};

// A collapsible folder of the tree.
class FolderRow : public QWidget
{
    Q_OBJECT
public:
    // `shownCount` is the number of branches shown for the folder when it is collapsed.
    FolderRow(BranchesView &screen, const BranchNode &node, const QString &folderId, int level, int shownCount,
              QWidget *parent = nullptr);
    QString folderId() const { return m_folderId; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    BranchesView &m_screen;
    QString m_folderId;
};

// The left pane: filter row, then the "Local" and "Remote" sections as folder trees.
class BranchListPanel : public QWidget
{
    Q_OBJECT
public:
    explicit BranchListPanel(BranchesView &screen, QWidget *parent = nullptr);

    QLineEdit *filterField() const { return m_filter; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *authorButton() const { return m_authorButton; }
    QToolButton *localHeader() const { return m_localHeader; }
    QToolButton *remoteHeader() const { return m_remoteHeader; }
    QScrollArea *localArea() const { return m_localArea; }
    QScrollArea *remoteArea() const { return m_remoteArea; }
    AuthorFilterPopover *authorPopover() const { return m_popover; }
    // The rows now shown in a section ("local" or "remote"), in order.
    QList<QWidget *> rows(const QString &section) const;
    BranchRow *branchRow(const QString &branchId) const;
    FolderRow *folderRow(const QString &folderId) const;
    void openAuthorFilter();

    static int rowIndent(int level) { return 8 + 14 * level; }

private:
    // `branchesChanged`: the branches or what their rows show changed, so the trees are built
    // again and no row is reused; otherwise (a filter keystroke, a folder toggled) the kept
    // trees are filtered and rows that stay alike are kept.
    void rebuild(bool branchesChanged);
    void refreshFilterRow();
    void fillSection(LazyRowList *area, const QList<BranchRowItem> &items, bool reuse, const QString &prefix);
    void updateHeader(QToolButton *header, const QString &title, int count, bool collapsed);

    BranchesView &m_screen;
    QLineEdit *m_filter = nullptr;
    QToolButton *m_clear = nullptr;
    QToolButton *m_authorButton = nullptr;
    QToolButton *m_localHeader = nullptr;
    QToolButton *m_remoteHeader = nullptr;
    LazyRowList *m_localArea = nullptr;
    LazyRowList *m_remoteArea = nullptr;
    // Measured on the first fill; rows of one kind are all as tall.
    int m_branchRowHeight = -1;
    int m_folderRowHeight = -1;
    QWidget *m_spacer = nullptr;
    // The full trees of the branches, built when the branches change, not per keystroke.
    QList<BranchNode> m_localTree;
    QList<BranchNode> m_remoteTree;
    int m_authorCount = 0;
    QString m_authorStyle;
    QPointer<AuthorFilterPopover> m_popover;
};

} // namespace corvane

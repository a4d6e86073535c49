#pragma once

#include <functional>

#include <QSet>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/PRDetailModels.h"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane {

struct PRFileTreeNode;

// The review's column of changed files: a filter field, the files as a folder tree with viewed
// marks and line counts, and how many files are viewed. Choosing a file asks the review to show
// it; the filter text belongs to the review, the folded folders to the column.
class PRFileTreeSidebar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 260;

    PRFileTreeSidebar(const QList<PRFile> &files, const AppTheme &theme, std::function<bool(const QString &)> isViewed,
                      const QString &query, QWidget *parent = nullptr);

    QString query() const;
    void setQuery(const QString &query);
    void setFiles(const QList<PRFile> &files);
    // The marks changed: rows and the count are read again.
    void refreshViewed();

    int viewedCount() const;
    QString countText() const;
    QSet<QString> collapsed() const { return m_collapsed; }
    // Paths of the file rows shown, in tree order (folded folders hide theirs).
    QStringList shownFiles() const;
    QTreeWidget *tree() const { return m_tree; }
    QLineEdit *filterField() const { return m_filter; }
    bool showsEmptyText() const;

Q_SIGNALS:
    void fileSelected(const QString &path);
    void queryChanged(const QString &query);

private:
    void rebuild();
    void addNode(const PRFileTreeNode &node, QTreeWidgetItem *parent);

    QList<PRFile> m_files;
    AppTheme m_theme;
    std::function<bool(const QString &)> m_isViewed;
    QSet<QString> m_collapsed;
    QLineEdit *m_filter = nullptr;
    QToolButton *m_clear = nullptr;
    QStackedWidget *m_stack = nullptr;
    QTreeWidget *m_tree = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_count = nullptr;
    bool m_rebuilding = false;
};

} // namespace corvane

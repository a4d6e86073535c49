#pragma once

#include <utility>

#include <QColor>
#include <QList>
#include <QWidget>

class QLabel;
class QListView;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;

namespace corvane {

class BranchesView;

// The files a selected commit changed, over the trailing side of the branch screen: a header
// with the count and a close button, one row per file (status letter in its colour, file name);
// a click opens that file's change in the diff window. Rows are painted, not built, so a commit
// with thousands of files opens at once.
class CommitFilesPane : public QWidget
{
    Q_OBJECT
public:
    explicit CommitFilesPane(BranchesView &screen, QWidget *parent = nullptr);

    // The colour of a status letter: by its first character.
    static QColor fileStatusColor(const QString &status, const QColor &secondary);

    void setFiles(const QList<std::pair<QString, QString>> &files);
    QLabel *countBadge() const { return m_count; }
    QToolButton *closeButton() const { return m_close; }
    QListView *list() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    // (status, file name, path) of each row, in order.
    QStringList rowTexts() const;
    void clickRow(int row);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BranchesView &m_screen;
    QLabel *m_count = nullptr;
    QToolButton *m_close = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_empty = nullptr;
    QListView *m_list = nullptr;
    QStandardItemModel *m_model = nullptr;
};

} // namespace corvane

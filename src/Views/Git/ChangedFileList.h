#pragma once

#include <optional>

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/GitModels.h"

class QLabel;
class QListView;
class QToolButton;

namespace corvane {

// The square one-letter status badge of a changed file.
QLabel *statusBadge(GitFileStatusType type, QWidget *parent = nullptr);

// The entries of one list, one row each; the view draws only the rows in sight.
class ChangedFileModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        pathRole = Qt::UserRole + 1,
        statusRole,
        typeRole,
    };
    explicit ChangedFileModel(bool isStaged, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // False when the entries are the same (paths and statuses): nothing changes then.
    bool setFiles(const QList<GitFileStatus> &files);
    const QList<GitFileStatus> &files() const { return m_files; }
    int rowOf(const QString &path) const { return m_rowOfPath.value(path, -1); }

private:
    bool m_isStaged;
    QList<GitFileStatus> m_files;
    QHash<QString, int> m_rowOfPath;
};

// One of the two lists of the changes screen ("Changes" or "Staged"): a header with the count
// and the stage-all (or unstage-all) control, then the entries (badge, name, stage control) or
// the empty text.
class ChangedFileDelegate;

class ChangedFileSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 26;

    ChangedFileSection(bool isStaged, const AppTheme &theme, QWidget *parent = nullptr);

    bool isStaged() const { return m_isStaged; }
    // Leaves the view alone when the entries are the same (paths and statuses).
    void setFiles(const QList<GitFileStatus> &files);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setHighlight(const std::optional<QString> &selectedKey, const std::optional<QString> &hoveredKey);
    // path + ":" + "true" or "false": tells the two rows of one path apart.
    static QString rowKey(const QString &path, bool isStaged);
    const QList<GitFileStatus> &files() const { return m_model->files(); }
    QListView *listView() const { return m_list; }
    // In the list's viewport; empty for a path not listed.
    QRect rowRect(const QString &path) const;
    QRect stageRect(const QString &path) const;
    bool isSelected(const QString &path) const { return m_selectedKey == rowKey(path, m_isStaged); }
    QToolButton *allButton() const { return m_all; }
    QLabel *countLabel() const { return m_count; }
    QLabel *emptyLabel() const { return m_empty; }
    // The font of the rows' names, at the zoom the rows are painted at.
    QFont nameFont() const;

Q_SIGNALS:
    void allClicked();
    void rowClicked(const corvane::GitFileStatus &file);
    void rowStageClicked(const corvane::GitFileStatus &file);
    void rowHoverChanged(const QString &rowKey, bool hovering);
    void rowMenuRequested(const corvane::GitFileStatus &file, const QPoint &globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ChangedFileDelegate;
    void updateHeader();
    void setHoveredRow(int row);

    bool m_isStaged;
    AppTheme m_theme;
    ChangedFileModel *m_model = nullptr;
    QListView *m_list = nullptr;
    ChangedFileDelegate *m_delegate = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_all = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_emptyStretch = nullptr;
    bool m_busy = false;
    int m_hoveredRow = -1;
    std::optional<QString> m_selectedKey;
    std::optional<QString> m_hoveredKey;
};

} // namespace corvane

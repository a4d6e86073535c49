#pragma once

#include <optional>

#include <QFrame>
#include <QList>

#include "Models/AppTheme.h"
#include "Models/GitModels.h"
#include "Views/Git/ListRow.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace corvane {

// The square one-letter status badge of a changed file.
QLabel *statusBadge(GitFileStatusType type, QWidget *parent = nullptr);

// One changed file in the staged or the unstaged list: badge, name, stage button.
class ChangedFileRow : public ListRow
{
    Q_OBJECT
public:
    ChangedFileRow(const GitFileStatus &file, bool isStaged, const AppTheme &theme, QWidget *parent = nullptr);

    const GitFileStatus &file() const { return m_file; }
    bool isStaged() const { return m_isStaged; }
    // path + ":" + "true" or "false": tells the two rows of one path apart.
    QString rowKey() const;
    static QString rowKey(const QString &path, bool isStaged);
    QToolButton *stageButton() const { return m_stage; }
    void setHighlight(bool selected, bool hovered);
    bool isSelected() const { return m_selected; }

Q_SIGNALS:
    void stageClicked();

private:
    GitFileStatus m_file;
    bool m_isStaged;
    AppTheme m_theme;
    QToolButton *m_stage = nullptr;
    bool m_selected = false;
    bool m_hovered = false;
};

// One of the two lists of the changes screen ("Changes" or "Staged"): a header with the count
// and the stage-all (or unstage-all) control, then a row per entry or the empty text.
class ChangedFileSection : public QWidget
{
    Q_OBJECT
public:
    ChangedFileSection(bool isStaged, const AppTheme &theme, QWidget *parent = nullptr);

    bool isStaged() const { return m_isStaged; }
    // Rebuilds the rows only when the entries differ (paths and statuses).
    void setFiles(const QList<GitFileStatus> &files);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setHighlight(const std::optional<QString> &selectedKey, const std::optional<QString> &hoveredKey);
    QList<ChangedFileRow *> rows() const { return m_rows; }
    QToolButton *allButton() const { return m_all; }
    QLabel *countLabel() const { return m_count; }
    QLabel *emptyLabel() const { return m_empty; }

Q_SIGNALS:
    void allClicked();
    void rowClicked(const corvane::GitFileStatus &file);
    void rowStageClicked(const corvane::GitFileStatus &file);
    void rowHoverChanged(const QString &rowKey, bool hovering);
    void rowMenuRequested(const corvane::GitFileStatus &file, const QPoint &globalPos);

private:
    void updateHeader();

    bool m_isStaged;
    AppTheme m_theme;
    QList<GitFileStatus> m_files;
    QList<ChangedFileRow *> m_rows;
    QLabel *m_count = nullptr;
    QToolButton *m_all = nullptr;
    QLabel *m_empty = nullptr;
    QVBoxLayout *m_rowLayout = nullptr;
    bool m_busy = false;
    bool m_hasRows = false;
};

} // namespace corvane

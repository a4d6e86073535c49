#pragma once

#include <optional>

#include <QFrame>
#include <QList>
#include <QPointer>

#include "Models/AppTheme.h"
#include "Models/GitModels.h"
#include "Services/GitService.h"
#include "Views/Git/ListRow.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace corvane {

class DiffContentView;

// One changed path of a stash: its status letter (with a score for a rename) and file name.
class StashFileRow : public ListRow
{
    Q_OBJECT
public:
    StashFileRow(const GitService::ChangedFile &file, QWidget *parent = nullptr);

    QString status() const { return m_status; }
    QString path() const { return m_path; }
    QLabel *statusLabel() const { return m_statusLabel; }
    void setSelected(bool selected, const QColor &accent);

    // Orange for "M", green for "A", red for anything else (deletions, renames, copies).
    static QColor statusColor(const QString &status);

private:
    QString m_status;
    QString m_path;
    QLabel *m_statusLabel = nullptr;
};

// The right-hand side of the stash screen: the chosen stash's reference, message and file count,
// its changed files (30 % of the width) and the diff of the chosen file, always unified.
class StashDetailPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StashDetailPanel(const AppTheme &theme, QWidget *parent = nullptr);

    // No stash: the "Select a stash" placeholder. The file list is rebuilt; the diff is emptied.
    void showStash(const std::optional<GitStashEntry> &entry, const QList<GitService::ChangedFile> &files);
    // The same stash under a new number.
    void updateEntry(const GitStashEntry &entry);
    void setSelectedFile(const std::optional<QString> &path);
    // An empty patch shows the "Select a file" placeholder.
    void setDiff(const QString &patch, const QString &fileExtension);

    bool showsStash() const;
    QList<StashFileRow *> fileRows() const { return m_fileRows; }
    QLabel *referenceLabel() const { return m_reference; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *countBadge() const { return m_count; }
    QLabel *diffPlaceholder() const { return m_diffPlaceholder; }
    // The renderer while a diff is shown.
    DiffContentView *diffView() const;

Q_SIGNALS:
    void fileClicked(const QString &path);

private:
    QWidget *makeDetail();

    AppTheme m_theme;
    std::optional<QString> m_selectedPath;
    // The shown diff, to draw it again in another theme.
    QString m_patch;
    QString m_patchExtension;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_noSelection = nullptr;
    QWidget *m_detail = nullptr;
    QLabel *m_reference = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_count = nullptr;
    QVBoxLayout *m_filesLayout = nullptr;
    QList<StashFileRow *> m_fileRows;
    QStackedWidget *m_diffStack = nullptr;
    QLabel *m_diffPlaceholder = nullptr;
    QPointer<DiffContentView> m_diffView;
};

} // namespace corvane

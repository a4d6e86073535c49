#pragma once

#include <optional>
#include <utility>

#include <QList>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/GitModels.h"

class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace corvane {

// The selected commit beside the history: hash, subject, author, date, the file count and the
// changed files with their status. A click asks for the file's diff; the row menu also asks for
// its history or blame. It loads nothing: the screen hands it the complete list.
class CommitFilesPanel : public QWidget
{
    Q_OBJECT
public:
    using ChangedFile = std::pair<QString, QString>; // (status, path)
    static constexpr int kWidth = 320;

    explicit CommitFilesPanel(const AppTheme &theme, QWidget *parent = nullptr);

    void setCommit(const GitCommitLog &commit, const QList<ChangedFile> &files);
    void setSelectedFile(const std::optional<QString> &path);
    const GitCommitLog &commit() const { return m_commit; }
    const QList<ChangedFile> &files() const { return m_files; }

    static QColor fileStatusColor(const QString &status, bool isDark);
    // "1 file", "2 files".
    static QString fileCountText(qsizetype count);
    // The row menu of a path (the caller owns it).
    QMenu *fileMenu(const QString &path, QWidget *parent = nullptr);

    QPushButton *closeButton() const { return m_close; }
    QLabel *countBadge() const { return m_count; }
    // The row of a path, or null.
    QWidget *fileRow(const QString &path) const;

Q_SIGNALS:
    void closeRequested();
    void fileDiffRequested(const QString &path);
    void fileHistoryRequested(const QString &path);
    void blameRequested(const QString &path);

private:
    void rebuildRows();

    AppTheme m_theme;
    GitCommitLog m_commit;
    QList<ChangedFile> m_files;
    std::optional<QString> m_selectedFile;
    QLabel *m_hash = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_meta = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_close = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_empty = nullptr;
};

} // namespace corvane

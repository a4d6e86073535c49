#pragma once

#include <memory>
#include <optional>

#include <QDialog>

#include "Models/GitModels.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace corvane {

class AppState;
class CommitRowList;
class DiffContentView;
class GitViewModel;

// The newest 50 commits that touched one file (across renames) and, for the one picked, its
// change to the file. Loads off the GUI thread; a slower earlier diff never replaces a later one.
class FileHistorySheet : public QDialog
{
    Q_OBJECT
public:
    FileHistorySheet(AppState &appState, std::shared_ptr<GitViewModel> gitVM, const QString &filePath,
                     QWidget *parent = nullptr);

    const QString &filePath() const { return m_filePath; }
    bool isLoading() const { return m_isLoading; }
    const QList<GitCommitLog> &fileCommits() const { return m_fileCommits; }
    std::optional<GitCommitLog> selectedCommit() const { return m_selectedCommit; }
    const QString &commitDiff() const { return m_commitDiff; }
    void selectCommit(const GitCommitLog &commit);

    CommitRowList *commitList() const { return m_list; }
    QLabel *countBadge() const { return m_count; }
    DiffContentView *diffView() const { return m_diffView; }
    // The text of the extension the diff is highlighted by: after the last dot of the name.
    static QString fileExtension(const QString &path);

Q_SIGNALS:
    void historyLoaded();
    void diffLoaded();

private:
    void showDiff();

    AppState &m_appState;
    std::shared_ptr<GitViewModel> m_gitVM;
    QString m_filePath;
    QList<GitCommitLog> m_fileCommits;
    std::optional<GitCommitLog> m_selectedCommit;
    QString m_commitDiff;
    bool m_isLoading = true;
    quint64 m_diffGeneration = 0;
    QLabel *m_count = nullptr;
    QStackedWidget *m_body = nullptr;
    CommitRowList *m_list = nullptr;
    QStackedWidget *m_diffPanel = nullptr;
    QWidget *m_diffPage = nullptr;
    QVBoxLayout *m_diffColumn = nullptr;
    QLabel *m_diffHash = nullptr;
    QLabel *m_diffSubject = nullptr;
    QLabel *m_diffDate = nullptr;
    DiffContentView *m_diffView = nullptr;
};

} // namespace corvane

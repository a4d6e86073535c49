/*
 * Shows, in a dialog, the commits that touched one file and the diff of the one picked. The
 * constructor builds a header with a count badge and a close button, then a stacked body. It
 * starts the file-log fetch on a GitService worker and switches the body page when the list comes
 * back. A row click goes to selectCommit, which fetches that commit's diff for the file off the
 * GUI thread and hands it to showDiff. showDiff rebuilds the diff view each time, while
 * m_diffGeneration makes sure only the newest request's reply is shown.
 */
#include "Views/Git/FileHistorySheet.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Services/GitService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Git/CommitDates.h"
#include "Views/Git/CommitMenus.h"
#include "Views/Git/CommitRowList.h"
#include "Views/Git/DiffContentView.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/GitPalette.h"
#include "Views/Git/HistoryWidgets.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {
using W = CVDesignTokens::Weight;
} // namespace

// Only the last path component is searched, so dots in folder names never count. Examples:
// "src/v1.2/Makefile" gives "", "a/b.tar.gz" gives "gz", ".gitignore" gives "gitignore", and
// "notes." gives "".
QString FileHistorySheet::fileExtension(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

FileHistorySheet::FileHistorySheet(AppState &appState, std::shared_ptr<GitViewModel> gitVM, const QString &filePath,
                                   QWidget *parent)
    : QDialog(parent), m_appState(appState), m_gitVM(std::move(gitVM)), m_filePath(filePath)
{
    setObjectName(QStringLiteral("fileHistorySheet"));
    setWindowTitle(QStringLiteral("File History"));
    setAccessibleName(QStringLiteral("File History"));
    setMinimumSize(800, 500);
    const AppTheme &theme = m_appState.currentTheme();
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Only the header's widgets are kept; its badge becomes the commit count, which stays "0
    // commits" until the log arrives.
    SheetHeader header(theme, QStringLiteral("clock.arrow.circlepath"), QStringLiteral("File History"), filePath, this);
    m_count = header.badge;
    m_count->setObjectName(QStringLiteral("fileHistoryCount"));
    m_count->setText(QStringLiteral("0 commits"));
    auto *close = new QPushButton(header.bar);
    close->setObjectName(QStringLiteral("fileHistoryClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setFlat(true);
    close->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), secondary));
    // Closing rejects the dialog, so whoever opened it sees a Rejected result.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header.row->addWidget(close);
    column->addWidget(header.bar);
    column->addWidget(hairline(theme, this));

    // The order pages are added sets their indexes: 0 loader, 1 empty state, 2 splitter. The log
    // callback switches by these numbers, and the loader shows first because it was added first.
    m_body = new QStackedWidget(this);
    m_body->addWidget(new AnimationLoaderView(std::nullopt, 80, true, m_body));
    m_body->addWidget(emptyState(QStringLiteral("fileHistoryEmpty"), QStringLiteral("clock"),
                                 QStringLiteral("No history for this file"), theme, m_body));
    auto *split = new QSplitter(Qt::Horizontal, m_body);
    split->setObjectName(QStringLiteral("fileHistorySplit"));
    m_list = new CommitRowList(theme, split);
    m_list->setMinimumWidth(280);
    // Each row's context menu is built when asked for, from the shared view model and the row's
    // commit.
    m_list->setMenuFactory([this](const GitCommitLog &commit, QWidget *parent) {
        return CommitMenus::fileHistoryMenu(*m_gitVM, commit, parent);
    });
    connect(m_list, &CommitRowList::commitClicked, this, &FileHistorySheet::selectCommit);
    split->addWidget(m_list);
    m_diffPanel = new QStackedWidget(split);
    m_diffPanel->setMinimumWidth(400);
    // Diff panel page 0 is this prompt, which shows until a commit with a non-empty diff is
    // displayed. Page 1 is m_diffPage.
    m_diffPanel->addWidget(
        emptyState(QStringLiteral("fileHistoryNoDiff"), {}, QStringLiteral("Select a commit to view diff"), theme, m_diffPanel));
    // The page keeps its info bar and hairline fixed. showDiff appends each new diff view under
    // them with stretch 1.
    m_diffPage = new QWidget(m_diffPanel);
    m_diffColumn = new QVBoxLayout(m_diffPage);
    m_diffColumn->setContentsMargins(0, 0, 0, 0);
    m_diffColumn->setSpacing(0);
    auto *diffBar = new QWidget(m_diffPage);
    auto *diffRow = new QHBoxLayout(diffBar);
    diffRow->setContentsMargins(12, 8, 12, 8);
    diffRow->setSpacing(8);
    m_diffHash = new QLabel(diffBar);
    m_diffHash->setFont(CVDesignTokens::zoomedFont(11, W::regular, true));
    m_diffSubject = new QLabel(diffBar);
    m_diffSubject->setFont(CVDesignTokens::zoomedFont(12, W::medium));
    m_diffDate = new QLabel(diffBar);
    m_diffDate->setFont(CVDesignTokens::zoomedFont(10, W::regular));
    diffRow->addWidget(m_diffHash);
    diffRow->addWidget(m_diffSubject, 1);
    diffRow->addWidget(m_diffDate);
    m_diffColumn->addWidget(diffBar);
    m_diffColumn->addWidget(hairline(theme, m_diffPage));
    m_diffPanel->addWidget(m_diffPage);
    split->addWidget(m_diffPanel);
    split->setSizes({350, 600});
    m_body->addWidget(split);
    column->addWidget(m_body, 1);

    // The worker lambda captures copies of the view-model pointer and the path, so it never
    // touches the dialog. Its result is delivered on the main thread through a callback guarded by
    // this dialog.
    GitService::async([vm = m_gitVM, path = m_filePath] {
        return vm->getFileLog(path);
    }).then(MainThread::anchor(), MainThread::guarded(this, [this](const QList<GitCommitLog> &commits) {
                m_fileCommits = commits;
                m_isLoading = false;
                m_count->setText(QStringLiteral("%1 commits").arg(commits.size()));
                m_list->setCommits(commits);
                // An empty log shows the empty-state page (1); otherwise it shows the splitter
                // (2).
                m_body->setCurrentIndex(commits.isEmpty() ? 1 : 2);
                Q_EMIT historyLoaded();
            }));
}

// The selection and the row highlight change at once; the diff follows later. Example: clicking A
// then B gives generations 1 and 2. If A's diff arrives after B's request was made, 1 != 2, so it
// is dropped.
void FileHistorySheet::selectCommit(const GitCommitLog &commit)
{
    m_selectedCommit = commit;
    m_list->setSelectedID(commit.id);
    const quint64 generation = ++m_diffGeneration;
    GitService::async([vm = m_gitVM, id = commit.id, path = m_filePath] {
        return vm->getCommitFileDiff(id, path);
    }).then(MainThread::anchor(), MainThread::guarded(this, [this, generation](const QString &diff) {
                if (generation != m_diffGeneration)
                    return;
                m_commitDiff = diff;
                showDiff();
                Q_EMIT diffLoaded();
            }));
}

// The previous diff view is deleted first, so the column never holds more than one. A missing
// selection, or a commit whose diff for this file is empty, falls back to the prompt page.
void FileHistorySheet::showDiff()
{
    delete m_diffView;
    m_diffView = nullptr;
    if (!m_selectedCommit || m_commitDiff.isEmpty()) {
        m_diffPanel->setCurrentIndex(0);
        return;
    }
    const AppTheme &theme = m_appState.currentTheme();
    m_diffHash->setText(m_selectedCommit->shortHash);
    QPalette pal = m_diffHash->palette();
    // The hash is tinted with the author's palette colour for the current appearance.
    pal.setColor(QPalette::WindowText, GitPalette::colorForAuthor(m_selectedCommit->author, theme.isDark));
    m_diffHash->setPalette(pal);
    m_diffSubject->setText(m_selectedCommit->message);
    m_diffDate->setText(CommitDates::abbreviated(m_selectedCommit->date));
    // The file's extension picks the syntax highlighting, and the diff is shown in unified mode.
    m_diffView = new DiffContentView(m_commitDiff, QString(), theme, fileExtension(m_filePath), DiffViewMode::unified,
                                     false, DiffContentView::syntaxHighlighter(), m_diffPage);
    m_diffColumn->addWidget(m_diffView, 1);
    m_diffPanel->setCurrentIndex(1);
}

} // namespace corvane

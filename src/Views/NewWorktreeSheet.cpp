/*
 * Builds a dialog that creates a Git worktree on a new branch from a chosen base ref, in a folder
 * beside the main repository by default. The folder field follows the branch name until the user
 * types in it. The base ref is filled in after an asynchronous branch listing and may be refined
 * by a second lookup, but only while the user has not picked one. Create runs an optional fetch,
 * makes the container folder and adds the worktree in a background task, then handles the result
 * on the main thread. Cancelling or closing while that runs only hides the sheet and sets
 * m_dismissed, so the outcome arrives as a toast and the dialog finishes itself.
 */
#include "Views/NewWorktreeSheet.h"

#include "ViewModels/ToastManager.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/FixedPitchFont.h"
#include "Services/GitService.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Git/GitColors.h"
#include "Platform/MainThread.h"

namespace corvane {

// Slashes become dashes, so the branch name makes a single folder level. For example, root
// /src/app and branch feature/login give /src/app-worktrees/feature-login; an empty branch gives
// /src/app-worktrees/branchname.
QString NewWorktreeSheet::defaultFolder(const QString &mainRoot, const QString &branch)
{
    QString name = branch.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("branchname");
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QFileInfo root(QDir::cleanPath(mainRoot));
    return QDir(root.absolutePath()).filePath(root.fileName() + QStringLiteral("-worktrees/") + name);
}

// A lone "~" or a leading "~/" expands to the home folder, and other forms such as "~name" are
// left as they are. Relative text resolves against mainRoot: with root /src/app, "wt" gives
// /src/app/wt and "../wt" gives /src/wt after cleanPath.
QString NewWorktreeSheet::absoluteFolder(const QString &mainRoot, const QString &text)
{
    QString folder = text.trimmed();
    if (folder == QLatin1String("~"))
        folder = QDir::homePath();
    else if (folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    // git runs in the main root, so a relative folder means one there, and the pane must get
    // the same place.
    return QDir::cleanPath(QDir(mainRoot).absoluteFilePath(folder));
}

// The choice falls through in order: the remote HEAD if it is listed, the only remote branch,
// origin/main, then origin/master, the current branch, the first remote branch, the first branch,
// and "HEAD" when the list is empty.
QString NewWorktreeSheet::defaultBaseRef(const QList<GitBranch> &branches, const std::optional<QString> &remoteHead)
{
    const auto named = [&](const QString &name) {
        return std::any_of(branches.cbegin(), branches.cend(), [&](const GitBranch &b) { return b.name == name; });
    };
    if (remoteHead && named(*remoteHead))
        return *remoteHead;
    QList<GitBranch> remotes;
    std::copy_if(branches.cbegin(), branches.cend(), std::back_inserter(remotes),
                 [](const GitBranch &b) { return b.isRemote; });
    if (remotes.size() == 1)
        return remotes.first().name;
    for (const char *name : {"origin/main", "origin/master"})
        if (named(QString::fromLatin1(name)))
            return QString::fromLatin1(name);
    for (const GitBranch &branch : branches)
        if (branch.isCurrent)
            return branch.name;
    if (!remotes.isEmpty())
        return remotes.first().name;
    return branches.isEmpty() ? QStringLiteral("HEAD") : branches.first().name;
}

// A second lookup is asked for only when the known remote HEAD is missing or unlisted and there
// are at least two remote branches; with a single remote branch, defaultBaseRef already picks it.
bool NewWorktreeSheet::needsRemoteLookup(const std::optional<QString> &remoteHead, const QList<GitBranch> &branches)
{
    if (remoteHead && std::any_of(branches.cbegin(), branches.cend(),
                                  [&](const GitBranch &b) { return b.name == *remoteHead; }))
        return false;
    return std::count_if(branches.cbegin(), branches.cend(), [](const GitBranch &b) { return b.isRemote; }) > 1;
}

// The menu opens on the first click. Qt's own menu arrow is hidden by the style sheet, so only the
// chevron icon shows.
QToolButton *NewWorktreeSheet::baseMenuButton(const QString &name, const QString &accessibleName, const QColor &chevron,
                                              QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(accessibleName);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The chevron after the text.
    button->setLayoutDirection(Qt::RightToLeft);
    button->setIcon(SymbolIcon::icon(QStringLiteral("chevron.down"), chevron));
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    return button;
}

NewWorktreeSheet::NewWorktreeSheet(const QString &mainRoot, QWidget *parent, const std::optional<QString> &initialBaseRef)
    : QDialog(parent), m_mainRoot(mainRoot)
{
    setObjectName(QStringLiteral("newWorktreeSheet"));
    setWindowTitle(tr("New Worktree"));
    setAccessibleName(tr("New Worktree"));
    setMinimumWidth(460);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    auto *title = new QLabel(tr("New Worktree"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(16);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);
    // Plain text, so a repository folder name with markup characters is shown literally.
    auto *subtitle = new QLabel(tr("Create a branch in %1.").arg(QFileInfo(QDir::cleanPath(mainRoot)).fileName()), this);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setEnabled(false);
    column->addWidget(subtitle);

    auto *form = new QFormLayout;
    m_branch = new QLineEdit(this);
    m_branch->setObjectName(QStringLiteral("newWorktreeBranchField"));
    m_branch->setAccessibleName(tr("Branch name"));
    m_branch->setPlaceholderText(QStringLiteral("branchname"));
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("newWorktreeFolderField"));
    m_folder->setAccessibleName(tr("Folder"));
    m_folder->setFont(FixedPitchFont::font());
    // With no branch yet, the folder starts as the root's -worktrees/branchname path.
    m_folder->setText(defaultFolder(m_mainRoot, QString()));
    form->addRow(tr("Branch name"), m_branch);
    form->addRow(tr("Folder"), m_folder);

    m_baseButton = baseMenuButton(QStringLiteral("newWorktreeBaseMenuButton"), tr("Base ref"),
                                  palette().color(QPalette::PlaceholderText), this);
    m_baseButton->setToolTip(tr("The branch or ref the new worktree will be created from."));
    m_baseMenu = new QMenu(m_baseButton);
    m_baseMenu->setObjectName(QStringLiteral("newWorktreeBaseMenu"));
    m_baseButton->setMenu(m_baseMenu);
    form->addRow(tr("Base ref"), m_baseButton);
    m_fetch = new QCheckBox(tr("Runs git fetch to ensure the base branch is up to date before creating the worktree."), this);
    m_fetch->setObjectName(QStringLiteral("newWorktreeFetchSwitch"));
    m_fetch->setAccessibleName(tr("Fetch remote branch"));
    m_fetch->setChecked(true);
    form->addRow(tr("Fetch remote branch"), m_fetch);
    column->addLayout(form);

    m_errorRow = new QWidget(this);
    auto *errorLine = new QHBoxLayout(m_errorRow);
    errorLine->setContentsMargins(0, 0, 0, 0);
    errorLine->setSpacing(6);
    auto *errorIcon = new QLabel(m_errorRow);
    errorIcon->setPixmap(SymbolIcon::icon(QStringLiteral("exclamationmark.triangle.fill"), GitColors::red()).pixmap(12, 12));
    errorLine->addWidget(errorIcon, 0, Qt::AlignTop);
    m_error = new QLabel(m_errorRow);
    m_error->setObjectName(QStringLiteral("newWorktreeError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(GitColors::cssColor(GitColors::red())));
    errorLine->addWidget(m_error, 1);
    // Hidden until a create fails while the sheet is still visible.
    m_errorRow->hide();
    column->addWidget(m_errorRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("newWorktreeCancelButton"));
    cancel->setAccessibleName(cancel->text());
    // Not auto-default, so Create stays the default button for Return.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_spinner = new AnimationLoaderView(std::nullopt, 16, false, this);
    m_spinner->hide();
    buttons->addWidget(m_spinner);
    m_create = new QPushButton(tr("Create"), this);
    m_create->setObjectName(QStringLiteral("newWorktreeCreateButton"));
    m_create->setAccessibleName(m_create->text());
    m_create->setDefault(true);
    connect(m_create, &QPushButton::clicked, this, &NewWorktreeSheet::create);
    buttons->addWidget(m_create);
    column->addLayout(buttons);

    // textEdited fires only on user input and not on setText, so folders proposed from the branch
    // never count as edited.
    connect(m_folder, &QLineEdit::textEdited, this, [this] { m_folderEdited = true; });
    // Only a branch change proposes a folder: emptying the folder field must not refill it.
    connect(m_branch, &QLineEdit::textChanged, this, [this] {
        if (!m_folderEdited)
            m_folder->setText(defaultFolder(m_mainRoot, m_branch->text()));
        updateEnabled();
    });
    connect(m_folder, &QLineEdit::textChanged, this, &NewWorktreeSheet::updateEnabled);

    // A non-empty initial base counts as the user's choice: the listing will not replace it and
    // m_baseRefIsAuto blocks the remote lookup. Otherwise the button shows HEAD until the listing
    // arrives.
    if (initialBaseRef && !initialBaseRef->isEmpty()) {
        m_baseRefIsAuto = false;
        setBaseRef(*initialBaseRef);
    } else {
        setBaseRef(QString());
    }
    updateEnabled();
    loadBranches();
}

// Create is enabled only when no create is running and both fields hold non-space text.
void NewWorktreeSheet::updateEnabled()
{
    m_create->setEnabled(!m_isCreating && !m_branch->text().trimmed().isEmpty() &&
                         !m_folder->text().trimmed().isEmpty());
}

// An empty base is shown as HEAD on the button, while m_baseRef stays empty.
void NewWorktreeSheet::setBaseRef(const QString &base)
{
    m_baseRef = base;
    m_baseButton->setText(base.isEmpty() ? QStringLiteral("HEAD") : base);
}

// A menu pick marks the base as the user's choice, so a later remote lookup leaves it alone.
void NewWorktreeSheet::pickBaseRef(const QString &name)
{
    m_baseRefIsAuto = false;
    setBaseRef(name);
}

void NewWorktreeSheet::loadBranches()
{
    struct Listing
    {
        QList<GitBranch> branches;
        std::optional<QString> remoteHead;
    };
    const QString root = m_mainRoot;
    // A failed listing becomes an empty list, so the menu is empty and defaultBaseRef yields
    // "HEAD".
    GitService::async([root] {
        return Listing{GitService::listBranches(root).value_or(QList<GitBranch>()), GitService::defaultBranchRef(root)};
    }).then(MainThread::anchor(), MainThread::guarded(this, [this, root](Listing listing) {
                m_branches = listing.branches;
                m_baseMenu->clear();
                const auto addItems = [this](bool remote) {
                    for (const GitBranch &branch : m_branches)
                        if (branch.isRemote == remote)
                            connect(m_baseMenu->addAction(branch.name), &QAction::triggered, this,
                                    [this, name = branch.name] { pickBaseRef(name); });
                };
                // Local branches come first; a separator and the remote branches follow only if
                // there is at least one remote branch.
                addItems(false);
                if (std::any_of(m_branches.cbegin(), m_branches.cend(),
                                [](const GitBranch &b) { return b.isRemote; })) {
                    m_baseMenu->addSeparator();
                    addItems(true);
                }
                // Fills in the base only when nothing is set yet, so an initial ref or an earlier
                // pick stays.
                if (m_baseRef.isEmpty())
                    setBaseRef(defaultBaseRef(m_branches, listing.remoteHead));
                // branchesLoaded fires before any remote lookup, so the first proposal is already
                // usable.
                Q_EMIT branchesLoaded();
                if (!needsRemoteLookup(listing.remoteHead, m_branches))
                    return;
                // May ask the remote: only after the first proposal is on screen.
                GitService::async([root] { return GitService::resolveDefaultBranchRef(root); })
                    .then(MainThread::anchor(),
                          MainThread::guarded(
                              this, [this, branches = listing.branches](std::optional<QString> resolved) {
                                  // The resolved ref is applied only if it names a branch from
                                  // this listing and the base is still automatic;
                                  // remoteLookupFinished fires in every case.
                                  const bool known =
                                      resolved &&
                                      std::any_of(branches.cbegin(), branches.cend(),
                                                  [&](const GitBranch &b) { return b.name == *resolved; });
                                  if (known && m_baseRefIsAuto)
                                      setBaseRef(*resolved);
                                  Q_EMIT remoteLookupFinished();
                              }));
            }));
}

void NewWorktreeSheet::create()
{
    const QString branch = m_branch->text().trimmed();
    if (branch.isEmpty() || m_isCreating)
        return;
    // The folder is made absolute against the main root before the task, so git and the created
    // signal see the same path.
    const QString folder = absoluteFolder(m_mainRoot, m_folder->text());
    const QString base = m_baseRef;
    const bool fetch = m_fetch->isChecked();
    const QString root = m_mainRoot;
    m_isCreating = true;
    m_spinner->show();
    m_errorRow->hide();
    updateEnabled();
    GitService::async([folder, branch, base, fetch, root]() -> GitResult<void> {
        // The fetch result is discarded, so a failed fetch does not stop the worktree from being
        // added.
        if (fetch)
            (void)GitService::fetch(root);
        // The parent of the target folder is made first; if mkpath fails, the task returns a
        // commandFailed error naming that folder.
        const QString container = QFileInfo(folder).absolutePath();
        if (!QDir().mkpath(container))
            return std::unexpected(GitServiceError::commandFailed(
                QStringLiteral("Could not create the folder %1.").arg(container)));
        return GitService::worktreeAdd(folder, branch, base, root);
    }).then(MainThread::anchor(), MainThread::guarded(this, [this, folder](GitResult<void> result) {
                // The busy flag is cleared first, so updateEnabled can unlock Create whatever the
                // result.
                m_isCreating = false;
                m_spinner->hide();
                updateEnabled();
                // The sheet is hidden after a dismissal, so an inline error would go unseen; the
                // failure becomes a toast and the dialog finishes as Rejected.
                if (!result && m_dismissed) {
                    ToastManager::shared().show(tr("Couldn't create the worktree"), result.error().description(),
                                                ToastManager::Style::error);
                    QDialog::done(Rejected);
                    return;
                }
                // The sheet is visible here: the error shows inline and the dialog stays open for
                // another try.
                if (!result) {
                    m_error->setText(result.error().description());
                    m_errorRow->show();
                    return;
                }
                // A success toast appears only if the sheet was dismissed; created is always
                // emitted, and the result is Accepted unless the user had dismissed it.
                if (m_dismissed)
                    ToastManager::shared().show(tr("Worktree created"), folder, ToastManager::Style::success);
                Q_EMIT created(folder);
                QDialog::done(m_dismissed ? Rejected : Accepted);
            }));
}

// While git works, Cancel, Escape and accept only hide the sheet and record the dismissal. The
// result handler later calls QDialog::done directly, bypassing this override.
void NewWorktreeSheet::done(int result)
{
    if (m_isCreating) {
        m_dismissed = true;
        hide();
        return;
    }
    QDialog::done(result);
}

// The window's close button while git works: hidden like Cancel, never deleted under the work.
void NewWorktreeSheet::closeEvent(QCloseEvent *event)
{
    // Ignoring the event stops QDialog's own close handling, and m_dismissed makes the result
    // handler report through a toast.
    if (m_isCreating) {
        m_dismissed = true;
        hide();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace corvane

/*
 * Builds the two worktree diff sheets on top of DiffSheet. Each constructor hands the base a plain
 * title, a file suffix, a loader lambda that asks GitService for the patch in the given worktree
 * path, the theme, a title-row widget and its class's empty message. titleRow lays a leading
 * widget beside a stretching label. The commit title leads with the short hash in the accent
 * colour; the file title leads with a document icon before the path.
 */
#include "Views/Git/WorktreeDiffSheets.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

// Both widgets are reparented into the new row. Only the text gets stretch 1, so the lead keeps
// its own width and the label takes what is left, which lets an ElidedLabel shorten.
QWidget *titleRow(QWidget *lead, QLabel *text)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("diffSheetTitleRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    lead->setParent(row);
    line->addWidget(lead);
    text->setParent(row);
    line->addWidget(text, 1);
    return row;
}

QWidget *commitTitle(const GitCommitLog &commit, const AppTheme &theme)
{
    auto *hash = new QLabel(commit.shortHash);
    hash->setObjectName(QStringLiteral("diffSheetHash"));
    hash->setTextFormat(Qt::PlainText);
    // Plain text keeps a hash from being read as markup.
    hash->setFont(CVDesignTokens::zoomedFont(11, W::regular, true));
    QPalette pal = hash->palette();
    pal.setColor(QPalette::WindowText, theme.accentColor.color());
    hash->setPalette(pal);
    // Right elision keeps the start of a long commit message visible.
    auto *message = new ElidedLabel(Qt::ElideRight);
    message->setObjectName(QStringLiteral("diffSheetTitle"));
    message->setFont(CVDesignTokens::zoomedFont(12, W::medium));
    message->setFullText(commit.message);
    return titleRow(hash, message);
}

QWidget *fileTitle(const GitFileStatus &file, const AppTheme &theme)
{
    auto *icon = new QLabel;
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("doc.text"), theme.accentColor.color()).pixmap(13, 13));
    // Middle elision keeps both the leading folders and the file name of a long path visible.
    auto *path = new ElidedLabel(Qt::ElideMiddle);
    path->setObjectName(QStringLiteral("diffSheetTitle"));
    path->setFont(CVDesignTokens::zoomedFont(12, W::medium, true));
    path->setFullText(file.path);
    return titleRow(icon, path);
}

} // namespace

// The lambda copies the path and commit id, so it does not depend on the constructor's arguments
// still being alive.
WorktreeCommitDiffSheet::WorktreeCommitDiffSheet(const QString &worktreePath, const GitCommitLog &commit,
                                                 const AppTheme &theme, QWidget *parent)
    : DiffSheet(commit.shortHash, QString(),
                [worktreePath, id = commit.id]() -> GitResult<QString> { return GitService::commitDiff(id, worktreePath); },
                theme, parent, commitTitle(commit, theme), kEmptyMessage)
{
    setObjectName(QStringLiteral("worktreeCommitDiffSheet"));
}

WorktreeFileDiffSheet::WorktreeFileDiffSheet(const QString &worktreePath, const GitFileStatus &file,
                                             const AppTheme &theme, QWidget *parent)
    : DiffSheet(file.filename(), QFileInfo(file.path).suffix(),
                // The index side whenever the entry counts as staged.
                [worktreePath, file] { return GitService::workingFilePatch(file, file.isStaged(), worktreePath); },
                theme, parent, fileTitle(file, theme), kEmptyMessage)
{
    setObjectName(QStringLiteral("worktreeFileDiffSheet"));
}

} // namespace corvane

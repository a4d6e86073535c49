#pragma once

#include "Views/Git/DiffWindow.h"

namespace corvane {

// The whole patch of one commit, read in the worktree it was listed for.
class WorktreeCommitDiffSheet : public DiffSheet
{
    Q_OBJECT
public:
    static inline const QString kEmptyMessage = QStringLiteral("No changes to display.");
    WorktreeCommitDiffSheet(const QString &worktreePath, const GitCommitLog &commit, const AppTheme &theme,
                            QWidget *parent = nullptr);
};

// The patch of one changed file of a worktree; an untracked file shows as new.
class WorktreeFileDiffSheet : public DiffSheet
{
    Q_OBJECT
public:
    static inline const QString kEmptyMessage = QStringLiteral("No textual changes (binary or empty).");
    WorktreeFileDiffSheet(const QString &worktreePath, const GitFileStatus &file, const AppTheme &theme,
                          QWidget *parent = nullptr);
};

} // namespace corvane

#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include "Models/AppTheme.h"
#include "Models/GitModels.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QMenu;
class QToolButton;

namespace corvane {

// Asks for the base every worktree is brought up to date with, and whether the main checkout
// takes part; the sync itself is the opener's.
class WorktreeSyncSheet : public QDialog
{
    Q_OBJECT
public:
    WorktreeSyncSheet(const AppTheme &theme, const QString &base, bool includeMain, const QStringList &localBranches,
                      const QStringList &remoteBranches, QWidget *parent = nullptr);

    // The count follows the include-main choice; the opener sets it.
    void setWorktreeCount(int count);
    QString base() const { return m_base; }
    void setBase(const QString &base);
    bool canSync() const { return !m_base.isEmpty() && m_count > 0; }
    static QString syncTitle(int count);
    QMenu *baseMenu() const { return m_menu; }

Q_SIGNALS:
    void baseChanged(const QString &base);
    void includeMainChanged(bool include);
    void syncRequested();

private:
    void refresh();

    QString m_base;
    int m_count = 0;
    QToolButton *m_baseButton = nullptr;
    QMenu *m_menu = nullptr;
    QPushButton *m_sync = nullptr;
};

// What a sync of all worktrees did to each, worst outcomes first; a conflict can be handed to a
// coding agent.
class WorktreeSyncResultsSheet : public QDialog
{
    Q_OBJECT
public:
    WorktreeSyncResultsSheet(const AppTheme &theme, const QList<WorktreeSyncResult> &results,
                             QWidget *parent = nullptr);

    // Stable, by rank: conflict, failed, rebased, fast-forwarded, dirty, skipped, up to date.
    static QList<WorktreeSyncResult> ordered(const QList<WorktreeSyncResult> &results);
    static QString icon(WorktreeSyncResult::Outcome outcome);
    static QColor color(WorktreeSyncResult::Outcome outcome, const AppTheme &theme);

Q_SIGNALS:
    void openInAgent(const QString &path);
};

} // namespace corvane

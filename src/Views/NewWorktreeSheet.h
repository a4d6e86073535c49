#pragma once

#include <optional>

#include <QDialog>
#include <QList>

#include "Models/GitModels.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace corvane {

// Makes a worktree of a repository on a new branch, from a chosen base; its errors show in the
// sheet.
class NewWorktreeSheet : public QDialog
{
    Q_OBJECT
public:
    // initialBaseRef preselects a base (a commit's hash, say) that no default replaces.
    NewWorktreeSheet(const QString &mainRoot, QWidget *parent,
                     const std::optional<QString> &initialBaseRef = std::nullopt);

    // Where a worktree of the branch goes by default: "<repo>-worktrees/<branch, "/" as "-">"
    // beside the repository ("branchname" while the branch is empty).
    static QString defaultFolder(const QString &mainRoot, const QString &branch);
    // The folder typed in the sheet as an absolute path: a leading "~/" is the home folder, a
    // relative folder lies in the main root.
    static QString absoluteFolder(const QString &mainRoot, const QString &text);
    // The base proposed for a repository's branches and its remote's default branch.
    static QString defaultBaseRef(const QList<GitBranch> &branches, const std::optional<QString> &remoteHead);
    // Whether asking the remote for its default branch may find a better base.
    static bool needsRemoteLookup(const std::optional<QString> &remoteHead, const QList<GitBranch> &branches);

    // A borderless pop-up button for a base menu: its text, then a chevron, no menu indicator.
    static QToolButton *baseMenuButton(const QString &name, const QString &accessibleName, const QColor &chevron,
                                       QWidget *parent);

    QString baseRef() const { return m_baseRef; }
    void pickBaseRef(const QString &name);
    bool isCreating() const { return m_isCreating; }
    // Closing while the worktree is being made only hides the sheet: the result still reaches
    // its opener through created() (a failure as a toast), then the sheet closes for good.
    void done(int result) override;
    QMenu *baseMenu() const { return m_baseMenu; }

Q_SIGNALS:
    void created(const QString &folder);
    // The branch list and the proposed base are in.
    void branchesLoaded();
    // The remote lookup for the base has ended.
    void remoteLookupFinished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void create();
    void loadBranches();
    void setBaseRef(const QString &base);
    void updateEnabled();

    QString m_mainRoot;
    QString m_baseRef;
    bool m_baseRefIsAuto = true;
    bool m_isCreating = false;
    bool m_dismissed = false;
    QList<GitBranch> m_branches;
    QLineEdit *m_branch = nullptr;
    QLineEdit *m_folder = nullptr;
    QToolButton *m_baseButton = nullptr;
    QMenu *m_baseMenu = nullptr;
    QCheckBox *m_fetch = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_create = nullptr;
    QWidget *m_spinner = nullptr;
    bool m_folderEdited = false;
};

} // namespace corvane

#include "Views/NewWorktreeSheet.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Services/GitService.h"

namespace corvane {

QString NewWorktreeSheet::defaultFolder(const QString &mainRoot, const QString &branch)
{
    QString name = branch.trimmed();
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QFileInfo root(mainRoot);
    return QDir(root.absolutePath()).filePath(root.fileName() + QLatin1Char('-') + name);
}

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

NewWorktreeSheet::NewWorktreeSheet(const QString &mainRoot, QWidget *parent) : QDialog(parent), m_mainRoot(mainRoot)
{
    setObjectName(QStringLiteral("newWorktreeSheet"));
    setWindowTitle(tr("New Worktree"));
    setAccessibleName(tr("New Worktree"));
    auto *column = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_branch = new QLineEdit(this);
    m_branch->setObjectName(QStringLiteral("newWorktreeBranchField"));
    m_branch->setAccessibleName(tr("Branch"));
    m_branch->setPlaceholderText(tr("feature/name"));
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("newWorktreeFolderField"));
    m_folder->setAccessibleName(tr("Folder"));
    form->addRow(tr("Branch"), m_branch);
    form->addRow(tr("Folder"), m_folder);
    column->addLayout(form);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("newWorktreeError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #FF3B30;"));
    m_error->hide();
    column->addWidget(m_error);
    auto *buttons = new QDialogButtonBox(this);
    m_create = buttons->addButton(tr("Create"), QDialogButtonBox::AcceptRole);
    m_create->setObjectName(QStringLiteral("newWorktreeCreateButton"));
    m_create->setAccessibleName(m_create->text());
    m_create->setEnabled(false);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("newWorktreeCancelButton"));
    cancel->setAccessibleName(cancel->text());
    connect(buttons, &QDialogButtonBox::accepted, this, &NewWorktreeSheet::create);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    connect(m_folder, &QLineEdit::textEdited, this, [this] { m_folderEdited = true; });
    const auto updateEnabled = [this] {
        m_create->setEnabled(!m_branch->text().trimmed().isEmpty() && !m_folder->text().trimmed().isEmpty());
    };
    // Only a branch change proposes a folder: emptying the folder field must not refill it.
    connect(m_branch, &QLineEdit::textChanged, this, [this, updateEnabled] {
        if (!m_folderEdited)
            m_folder->setText(m_branch->text().trimmed().isEmpty() ? QString()
                                                                   : defaultFolder(m_mainRoot, m_branch->text()));
        updateEnabled();
    });
    connect(m_folder, &QLineEdit::textChanged, this, updateEnabled);
}

void NewWorktreeSheet::create()
{
    const QString branch = m_branch->text().trimmed();
    const QString folder = absoluteFolder(m_mainRoot, m_folder->text());
    m_create->setEnabled(false);
    m_error->hide();
    auto *watcher = new QFutureWatcher<GitResult<void>>(this);
    connect(watcher, &QFutureWatcher<GitResult<void>>::finished, this, [this, watcher, folder] {
        const GitResult<void> result = watcher->result();
        watcher->deleteLater();
        m_create->setEnabled(true);
        if (!result) {
            m_error->setText(result.error().description());
            m_error->show();
            return;
        }
        Q_EMIT created(folder);
        accept();
    });
    const QString root = m_mainRoot;
    watcher->setFuture(GitService::async([folder, branch, root] { return GitService::worktreeAdd(folder, branch, root); }));
}

} // namespace corvane

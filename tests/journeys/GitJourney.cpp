#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "support/Journey.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// The Git client through the real window: the user signs in through the gh tool, opens a
// repository from the Changes screen, sees the edits, stages them, writes a message and
// commits; History shows the commit first, and Branches lists the branch it went to. A branch
// is made from the commit's menu; with one file staged and one edited, the user switches to it
// (the app stashes the work) and back (the app restores it, staging and all); a file's blame
// shows its lines.
class GitJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void git();
};

namespace {

// The rows a list shows, as the user reads them (each row's accessible text).
QStringList rowsNamed(const Journey &j, const QString &name)
{
    return Journey::rowsOf(j.find<QAbstractItemView>(name), Qt::AccessibleTextRole);
}

// Where the row reading `text` in `list` is, in its viewport; null while it has none.
QPoint rowPoint(const QAbstractItemView *list, const QString &text)
{
    if (!list || !list->model())
        return {};
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data(Qt::AccessibleTextRole).toString() == text)
            return list->visualRect(index).center();
    }
    return {};
}

// Opens the menu of the row reading `row` in the list named `list` and picks `item` in it.
bool chooseFromRowMenu(Journey &j, const QString &list, const QString &row, const QString &item)
{
    QAbstractItemView *view = nullptr;
    QPoint at;
    if (!j.waitFor([&] { return (view = j.find<QAbstractItemView>(list)) && !(at = rowPoint(view, row)).isNull(); },
                   15000))
        return false;
    j.contextClick(view->viewport(), at);
    return j.waitFor([&] { return j.chooseMenuItem(item); }, 5000);
}

// What the repository's folder says, read without git: a process run from the journey's own
// thread while it polls would count as the app's stall.
QStringList localBranches(const TempGitRepo &repo)
{
    QStringList names = QDir(repo.path() + QStringLiteral("/.git/refs/heads")).entryList(QDir::Files, QDir::Name);
    // git writes a reference under a lock file first.
    names.removeIf([](const QString &name) { return name.endsWith(QLatin1String(".lock")); });
    return names;
}

QString headBranch(const TempGitRepo &repo)
{
    QFile head(repo.path() + QStringLiteral("/.git/HEAD"));
    if (!head.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(head.readAll()).trimmed().remove(QStringLiteral("ref: refs/heads/"));
}

bool hasStash(const TempGitRepo &repo)
{
    return QFile::exists(repo.path() + QStringLiteral("/.git/refs/stash"));
}

} // namespace

void GitJourney::git()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("README.md"), QByteArray("# ledger\n")},
                      {QStringLiteral("src/app.txt"), QByteArray("one\n")}},
                     QStringLiteral("First"));
    repo.writeFile(QStringLiteral("src/app.txt"), "one\ntwo\n");
    repo.writeFile(QStringLiteral("NOTES.md"), "new notes\n");

    Journey j(QStringLiteral("git"));
    // The user signs in through the gh tool.
    const QString signIn = j.signInThroughStubGh();
    QVERIFY2(signIn.isEmpty(), qPrintable(signIn));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("open the repository from the Changes screen"));
    JOURNEY_VERIFY(j, j.openRepository(QStringLiteral("Changes"), repo.path()));

    j.step(QStringLiteral("Changes lists the edits"));
    const QStringList edits{QStringLiteral("NOTES.md"), QStringLiteral("src/app.txt")};
    const auto sorted = [](QStringList rows) {
        rows.sort();
        return rows;
    };
    JOURNEY_TRY(j, sorted(rowsNamed(j, QStringLiteral("Changed files"))) == edits, 15000);
    JOURNEY_VERIFY(j, rowsNamed(j, QStringLiteral("Staged files")).isEmpty());

    j.step(QStringLiteral("stage every file"));
    JOURNEY_FIND(j, stageAll, QAbstractButton, QStringLiteral("Stage All"));
    j.click(stageAll);
    JOURNEY_TRY(j, sorted(rowsNamed(j, QStringLiteral("Staged files"))) == edits, 15000);
    JOURNEY_TRY(j, rowsNamed(j, QStringLiteral("Changed files")).isEmpty(), 15000);

    j.step(QStringLiteral("write a message and commit"));
    JOURNEY_FIND(j, message, QWidget, QStringLiteral("Commit message"));
    j.type(message, QStringLiteral("Add notes and a second line"));
    JOURNEY_FIND(j, commit, QAbstractButton, QStringLiteral("Commit (2)"));
    JOURNEY_TRY(j, commit->isEnabled(), 5000);
    j.click(commit);
    JOURNEY_TRY(j, rowsNamed(j, QStringLiteral("Staged files")).isEmpty(), 15000);
    const auto lastSubject = [&repo] {
        return repo.git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}).trimmed();
    };
    const auto worktreeClean = [&repo] {
        return repo.git({QStringLiteral("status"), QStringLiteral("--porcelain")}).trimmed().isEmpty();
    };
    JOURNEY_TRY(j, lastSubject() == QByteArrayLiteral("Add notes and a second line"), 15000);
    JOURNEY_VERIFY(j, worktreeClean());

    j.step(QStringLiteral("History shows the commit first"));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("History")));
    JOURNEY_TRY(j, rowsNamed(j, QStringLiteral("Commits")).value(0) == QStringLiteral("Add notes and a second line"),
                15000);
    JOURNEY_VERIFY(j, rowsNamed(j, QStringLiteral("Commits")).value(1) == QStringLiteral("First"));

    j.step(QStringLiteral("Branches lists the branch, current"));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Branches")));
    JOURNEY_TRY(j, j.find(QStringLiteral("main")), 15000);
    JOURNEY_TRY(j, j.find(QStringLiteral("current"), j.find(QStringLiteral("main"))), 15000);

    j.step(QStringLiteral("create a branch from the commit's menu"));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("History")));
    JOURNEY_VERIFY(j, chooseFromRowMenu(j, QStringLiteral("Commits"), QStringLiteral("Add notes and a second line"),
                                        QStringLiteral("Create Branch Here")));
    QString branch;
    JOURNEY_TRY(j, !(branch = localBranches(repo).filter(QStringLiteral("branch-from-")).value(0)).isEmpty(), 15000);
    // Made, not checked out.
    JOURNEY_VERIFY(j, headBranch(repo) == QStringLiteral("main"));

    j.step(QStringLiteral("stage one edit of two"));
    repo.writeFile(QStringLiteral("README.md"), "# ledger\nstaged line\n");
    repo.writeFile(QStringLiteral("src/app.txt"), "one\ntwo\nunstaged line\n");
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Changes")));
    JOURNEY_VERIFY(j, chooseFromRowMenu(j, QStringLiteral("Changed files"), QStringLiteral("README.md"),
                                        QStringLiteral("Stage")));
    JOURNEY_TRY(j, rowsNamed(j, QStringLiteral("Staged files")) == QStringList{QStringLiteral("README.md")}, 15000);
    JOURNEY_TRY(j, rowsNamed(j, QStringLiteral("Changed files")) == QStringList{QStringLiteral("src/app.txt")}, 15000);
    const QByteArray work = repo.git({QStringLiteral("status"), QStringLiteral("--porcelain")});
    JOURNEY_VERIFY(j, work == QByteArrayLiteral("M  README.md\n M src/app.txt\n"));

    j.step(QStringLiteral("switch to the new branch: the work is stashed"));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Branches")));
    JOURNEY_FIND(j, branchRow, QWidget, branch);
    j.doubleClick(branchRow);
    JOURNEY_FIND(j, stashAndCheckout, QAbstractButton, QStringLiteral("Stash & Checkout"));
    j.click(stashAndCheckout);
    JOURNEY_TRY(j, headBranch(repo) == branch, 15000);
    JOURNEY_VERIFY(j, worktreeClean());
    JOURNEY_VERIFY(j, hasStash(repo));
    JOURNEY_TRY(j, j.find(QStringLiteral("current"), j.find(branch)), 15000);

    j.step(QStringLiteral("switch back: the app offers the work back and restores it, staging and all"));
    JOURNEY_FIND(j, mainRow, QWidget, QStringLiteral("main"));
    j.doubleClick(mainRow);
    JOURNEY_FIND(j, restore, QAbstractButton, QStringLiteral("Restore"));
    JOURNEY_VERIFY(j, headBranch(repo) == QStringLiteral("main"));
    j.click(restore);
    JOURNEY_TRY(j, !hasStash(repo), 15000);
    const QByteArray restored = repo.git({QStringLiteral("status"), QStringLiteral("--porcelain")});
    QVERIFY2(restored == work,
             qPrintable(j.failure(QStringLiteral("git status reads \"%1\"").arg(QString::fromUtf8(restored)))));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Changes")));
    JOURNEY_TRY(j, rowsNamed(j, QStringLiteral("Staged files")) == QStringList{QStringLiteral("README.md")}, 15000);
    JOURNEY_TRY(j, rowsNamed(j, QStringLiteral("Changed files")) == QStringList{QStringLiteral("src/app.txt")}, 15000);

    j.step(QStringLiteral("blame a file of the commit"));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("History")));
    QAbstractItemView *commits = nullptr;
    QPoint latest;
    JOURNEY_TRY(j, (commits = j.find<QAbstractItemView>(QStringLiteral("Commits"))) &&
                       !(latest = rowPoint(commits, QStringLiteral("Add notes and a second line"))).isNull(),
                15000);
    j.click(commits->viewport(), latest);
    QWidget *fileRow = nullptr;
    JOURNEY_TRY(j, (fileRow = j.find(QStringLiteral("src/app.txt"), j.find(QStringLiteral("Commit files")))), 15000);
    j.contextClick(fileRow);
    JOURNEY_TRY(j, j.chooseMenuItem(QStringLiteral("Blame")), 5000);
    JOURNEY_FIND(j, blame, QPlainTextEdit, QStringLiteral("Blame"));
    // The file as it stands, the restored edit included.
    JOURNEY_TRY(j, blame->toPlainText() == QStringLiteral("one\ntwo\nunstaged line"), 15000);
    JOURNEY_VERIFY(j, j.shows(QStringLiteral("3 lines")));
    blame->window()->close();

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(GitJourney)
#include "GitJourney.moc"

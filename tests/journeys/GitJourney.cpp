#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

#include "support/Journey.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// The Git client through the real window: the user signs in through the gh tool, opens a
// repository from the Changes screen, sees the edits, stages them, writes a message and
// commits; History shows the commit first, and Branches lists the branch it went to.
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
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Changes")));
    JOURNEY_FIND(j, open, QAbstractButton, QStringLiteral("Open Repository"));
    j.whenDialog([&repo](QWidget *dialog) { Journey::choosePath(dialog, repo.path()); });
    j.click(open);
    JOURNEY_TRY(j, j.dialogAnswered(), 10000);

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

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(GitJourney)
#include "GitJourney.moc"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include "Platform/Widgets/TerminalView.h"
#include "support/AgentPane.h"
#include "support/FakeMessagesApi.h"
#include "support/Journey.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// What a user's disk and repositories can throw at the app: a corrupt workspaces file and a
// corrupt settings file (both set aside, the app usable), a repository deleted while open, a
// shell printing an escape sequence that once hung the terminal, and a repository whose
// agent context file is a link to an endless device.
class BadInputJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void badInput();
};

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

void BadInputJourney::badInput()
{
    CORVANE_REQUIRE_AGENT_CLI();
    qputenv("SHELL", "/bin/bash");
    // Written before anything reads them.
    const QString dataFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corvane Lite");
    const QString configFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Corvane Lite");
    QVERIFY(writeFile(dataFolder + QStringLiteral("/workspaces.json"), "{\"workspaces\": [ {\"id\": "));
    QVERIFY(writeFile(configFolder + QStringLiteral("/defaults.json"), QByteArray("\x00\x01 not settings {", 17)));

    TempGitRepo doomed;
    doomed.commitFiles({{QStringLiteral("README.md"), QByteArray("# soon gone\n")}}, QStringLiteral("First"));
    // Made now: git run from the journey's own thread later would count as the app's stall.
    TempGitRepo hostile;
    hostile.commitFiles({{QStringLiteral("README.md"), QByteArray("# hostile\n")}}, QStringLiteral("First"));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), hostile.path() + QStringLiteral("/CLAUDE.md")));
    hostile.git({QStringLiteral("add"), QStringLiteral("CLAUDE.md")});
    hostile.git({QStringLiteral("commit"), QStringLiteral("-m"), QStringLiteral("Context")});
    Journey j(QStringLiteral("bad input"));
    const QString problem = j.prepareAgent({doomed.path(), hostile.path()});
    // The Git screens of the deleted repository need the user signed in: the user signs in through gh.
    const QString signIn = j.signInThroughStubGh();
    QVERIFY2(signIn.isEmpty(), qPrintable(signIn));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("the corrupt workspaces file is set aside with a toast"));
    JOURNEY_TRY(j, j.toasts().contains(QStringLiteral("Saved workspaces could not be read")), 10000);
    JOURNEY_VERIFY(j, QDir(dataFolder).entryList({QStringLiteral("workspaces.json.corrupt-*")}).size() == 1);

    j.step(QStringLiteral("the corrupt settings file is set aside"));
    JOURNEY_VERIFY(j, QDir(configFolder).entryList({QStringLiteral("defaults.json.corrupt-*")}).size() == 1);

    j.step(QStringLiteral("the app is usable: a repository opens and its agent starts"));
    JOURNEY_FIND(j, open, QAbstractButton, QStringLiteral("Open…"));
    j.whenDialog([&doomed](QWidget *dialog) { Journey::choosePath(dialog, doomed.path()); });
    j.click(open);
    JOURNEY_TRY(j, j.terminals().size() == 1, 15000);
    JOURNEY_VERIFY(j, j.waitForAgentPrompt(j.terminals().first()));

    j.step(QStringLiteral("the repository is deleted while open"));
    JOURNEY_VERIFY(j, QDir(doomed.path()).removeRecursively());
    // Each Git screen settles on what it can show: the deleted folder is no repository to open.
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Changes")));
    JOURNEY_TRY(j, j.shows(QStringLiteral("No Repository Open")), 15000);
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("History")));
    JOURNEY_TRY(j, j.shows(QStringLiteral("No Repository Open")), 15000);
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Agents")));
    JOURNEY_TRY(j, j.find(QStringLiteral("Agent pane")), 10000);
    // Still answering: a new chat opens.
    JOURNEY_FIND(j, newChat, QAbstractButton, QStringLiteral("New chat"));
    j.click(newChat);
    // Beside the first chat, the new one asks where to run.
    JOURNEY_TRY(j, j.findAll(QStringLiteral("Working folder / worktree")).size() >= 2, 10000);

    j.step(QStringLiteral("a shell pane prints \\e[b"));
    JOURNEY_CHECK_STALLS(j);
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Terminal")));
    if (QAbstractButton *skip = j.find<QAbstractButton>(QStringLiteral("Continue without repository")))
        j.click(skip);
    JOURNEY_TRY(j, !j.terminals().isEmpty(), 15000);
    {
        auto *shell = j.terminals().last();
        // As a user would, after the shell shows its prompt: keys sent before the shell reads
        // them are not its to echo.
        JOURNEY_TRY(j, !shell->exportText().trimmed().isEmpty(), 15000);
        j.type(shell, QStringLiteral("printf '\\e[b'; echo after-$((6*7))\n"));
        JOURNEY_TRY(j, j.terminalText().contains(QStringLiteral("after-42")), 15000);
        j.type(shell, QStringLiteral("echo still-$((7*8))\n"));
        JOURNEY_TRY(j, j.terminalText().contains(QStringLiteral("still-56")), 15000);
    }

    j.step(QStringLiteral("a repository whose CLAUDE.md links to /dev/zero"));
    JOURNEY_CHECK_STALLS(j);
    {
        JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Agents")));
        JOURNEY_FIND(j, newWorkspace, QAbstractButton, QStringLiteral("New workspace"));
        j.click(newWorkspace);
        // The row shows the new workspace on the next turn of the event loop; until then the
        // "Open…" on screen is the first workspace's second chat's, which a user could not
        // reach in that instant either.
        JOURNEY_TRY(j, j.findAll(QStringLiteral("Agent pane")).size() == 1 && j.terminals().isEmpty(), 10000);
        JOURNEY_FIND(j, open, QAbstractButton, QStringLiteral("Open…"));
        j.whenDialog([&hostile](QWidget *dialog) { Journey::choosePath(dialog, hostile.path()); });
        j.click(open);
        JOURNEY_TRY(j, j.dialogAnswered(), 10000);
        JOURNEY_TRY(j, j.terminals().size() == 1, 15000);
        // The agent starts in it, the app still answers.
        JOURNEY_VERIFY(j, j.waitForAgentPrompt(j.terminals().last()));
    }

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(BadInputJourney)
#include "BadInputJourney.moc"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QTest>

#include "Platform/Widgets/TerminalView.h"
#include "support/AgentPane.h"
#include "support/FakeMessagesApi.h"
#include "support/Journey.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// Permission: the user has the agent ask before commands and looks at another screen while it
// works; the approval card shows each command, and the user denies the first, allows the second
// once and always allows the third; the fourth of the same kind runs without a card, and
// Settings → Permissions lists the stored rule.
class PermissionJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void permission();
};

namespace {

// The card whose request shows `text`, once it shows.
QWidget *cardFor(const Journey &j, const QString &text)
{
    for (QWidget *card : j.findAll(QStringLiteral("Bash needs permission")))
        if (j.shows(text) && j.find(QStringLiteral("Request details"), card))
            return card;
    return nullptr;
}

} // namespace

void PermissionJourney::permission()
{
    CORVANE_REQUIRE_AGENT_CLI();
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("README.md"), QByteArray("# guarded\n")}}, QStringLiteral("First"));
    Journey j(QStringLiteral("permission"));
    const QString problem = j.prepareAgent({repo.path()});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("choose to be asked before commands"));
    j.press(QKeySequence(QStringLiteral("Ctrl+,")));
    JOURNEY_FIND(j, permissionsTab, QAbstractButton, QStringLiteral("Permissions"));
    j.click(permissionsTab);
    JOURNEY_FIND(j, level, QComboBox, QStringLiteral("Permission Level"));
    // From the keyboard, as in any list: down until it reads the level wanted.
    level->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < level->count() && level->currentText() != QStringLiteral("Accept Edits"); ++i)
        QTest::keyClick(level, Qt::Key_Down);
    JOURNEY_VERIFY(j, level->currentText() == QStringLiteral("Accept Edits"));
    JOURNEY_TRY(j, j.shows(QStringLiteral("Auto-approve file changes, ask for commands")), 5000);
    permissionsTab->window()->close();

    j.step(QStringLiteral("open the repository and start the agent"));
    JOURNEY_FIND(j, open, QAbstractButton, QStringLiteral("Open…"));
    j.whenDialog([&repo](QWidget *dialog) { Journey::choosePath(dialog, repo.path()); });
    j.click(open);
    JOURNEY_TRY(j, j.terminals().size() == 1, 15000);
    JOURNEY_VERIFY(j, j.waitForAgentPrompt(j.terminals().first()));

    j.step(QStringLiteral("ask the agent for four commands, then look elsewhere"));
    // Not a file command, which edits allowed would let through, nor an interpreter, which is
    // never allowed for good: a git command that writes.
    for (const char *name : {"one", "two", "three", "four"})
        j.api().enqueue(FakeMessagesApi::Reply::bash(QStringLiteral("git tag mark-%1").arg(QLatin1String(name))));
    j.api().enqueue(FakeMessagesApi::Reply::text(QStringLiteral("All four asked")));
    QWidget *terminal = j.terminals().first();
    j.type(terminal, QStringLiteral("Make the files"));
    JOURNEY_TRY(j, AgentPane::promptInput(j.terminalText()) == QStringLiteral("Make the files"), 15000);
    QTest::keyClick(terminal, Qt::Key_Return);
    // While its pane is in view the agent asks in its own terminal; away from it, the card asks.
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Todos")));
    JOURNEY_TRY(j, j.terminals().isEmpty(), 5000);

    const struct
    {
        const char *file;
        const char *answer;
    } answers[] = {{"mark-one", "Deny"}, {"mark-two", "Allow Once"}, {"mark-three", "Always allow"}};
    for (const auto &[file, answer] : answers) {
        j.step(QStringLiteral("the card asks for %1: %2").arg(QLatin1String(file), QLatin1String(answer)));
        QWidget *card = nullptr;
        JOURNEY_TRY(j, (card = cardFor(j, QLatin1String(file))), 45000);
        QAbstractButton *button = j.find<QAbstractButton>(QLatin1String(answer), card);
        JOURNEY_VERIFY(j, button);
        j.click(button);
        JOURNEY_TRY(j, !cardFor(j, QLatin1String(file)), 15000);
    }

    j.step(QStringLiteral("the same kind of command runs without a card"));
    // Read from the folder, not through git: a process run from this thread would stall it.
    const auto tags = [&repo] {
        return QDir(repo.path() + QStringLiteral("/.git/refs/tags")).entryList(QDir::Files, QDir::Name);
    };
    bool asked = false;
    const auto finished = [&] {
        asked = asked || j.find(QStringLiteral("Bash needs permission"));
        return tags().contains(QStringLiteral("mark-four")) && j.api().pendingReplies() == 0;
    };
    JOURNEY_TRY(j, finished(), 45000);
    JOURNEY_VERIFY(j, !asked);
    JOURNEY_VERIFY(j, tags() == (QStringList{QStringLiteral("mark-four"), QStringLiteral("mark-three"),
                                             QStringLiteral("mark-two")}));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Agents")));
    JOURNEY_TRY(j, j.terminalText().contains(QStringLiteral("All four asked")), 45000);

    j.step(QStringLiteral("Settings, Permissions lists the rule"));
    j.press(QKeySequence(QStringLiteral("Ctrl+,")));
    JOURNEY_FIND(j, permissions, QAbstractButton, QStringLiteral("Permissions"));
    j.click(permissions);
    JOURNEY_FIND(j, rule, QCheckBox, QStringLiteral("Bash(git:*)"));
    JOURNEY_VERIFY(j, rule->isChecked());

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(PermissionJourney)
#include "PermissionJourney.moc"

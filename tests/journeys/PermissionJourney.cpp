#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QTest>

#include "Platform/Widgets/TerminalView.h"
#include "support/AgentPane.h"
#include "support/FakeMessagesApi.h"
#include "support/Journey.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// Permission: the agent asks to run commands; the approval card shows each one, and the user
// denies the first, allows the second once and always allows the third; the fourth of the same
// kind runs without a card, and Settings → Permissions lists the stored rule.
class PermissionJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void permission();
};

namespace {

// The card asking for `command`, once it shows.
QWidget *cardFor(const Journey &j, const QString &command)
{
    for (QWidget *card : j.findAll(QStringLiteral("Bash needs permission")))
        if (j.shows(command) && j.find(QStringLiteral("Request details"), card))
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

    j.step(QStringLiteral("choose to be asked before every action"));
    j.press(QKeySequence(QStringLiteral("Ctrl+,")));
    JOURNEY_FIND(j, permissionsTab, QAbstractButton, QStringLiteral("Permissions"));
    j.click(permissionsTab);
    JOURNEY_FIND(j, askEveryTime, QAbstractButton, QStringLiteral("Default"));
    j.click(askEveryTime);
    JOURNEY_TRY(j, askEveryTime->isChecked(), 5000);
    permissionsTab->window()->close();

    j.step(QStringLiteral("open the repository and start the agent"));
    JOURNEY_FIND(j, open, QAbstractButton, QStringLiteral("Open…"));
    j.whenDialog([&repo](QWidget *dialog) { Journey::choosePath(dialog, repo.path()); });
    j.click(open);
    JOURNEY_TRY(j, j.terminals().size() == 1, 15000);
    JOURNEY_VERIFY(j, j.waitForAgentPrompt(j.terminals().first()));

    j.step(QStringLiteral("ask the agent for four commands"));
    for (const char *name : {"one", "two", "three", "four"})
        j.api().enqueue(FakeMessagesApi::Reply::bash(QStringLiteral("touch %1.txt").arg(QLatin1String(name))));
    j.api().enqueue(FakeMessagesApi::Reply::text(QStringLiteral("All four asked")));
    QWidget *terminal = j.terminals().first();
    j.type(terminal, QStringLiteral("Make the files"));
    JOURNEY_TRY(j, AgentPane::promptInput(j.terminalText()) == QStringLiteral("Make the files"), 15000);
    QTest::keyClick(terminal, Qt::Key_Return);

    const struct
    {
        const char *command;
        const char *answer;
    } answers[] = {{"touch one.txt", "Deny"}, {"touch two.txt", "Allow Once"}, {"touch three.txt", "Always allow"}};
    for (const auto &[command, answer] : answers) {
        j.step(QStringLiteral("the card asks for %1: %2").arg(QLatin1String(command), QLatin1String(answer)));
        QWidget *card = nullptr;
        // A turn that ends without asking ran every command unasked.
        j.waitFor([&] {
            card = cardFor(j, QLatin1String(command));
            return card || j.terminalText().contains(QStringLiteral("All four asked"));
        }, 45000);
        if (!card) {
            JOURNEY_CHECK_STALLS(j);
            JOURNEY_WAITS_FOR_FIX("ask-every-time", "the \"Default\" permission level leaving the agent in its own "
                                                    "auto mode, so no command asks");
        }
        QAbstractButton *button = j.find<QAbstractButton>(QLatin1String(answer), card);
        JOURNEY_VERIFY(j, button);
        j.click(button);
        JOURNEY_TRY(j, !cardFor(j, QLatin1String(command)), 15000);
    }

    j.step(QStringLiteral("the same kind of command runs without a card"));
    bool asked = false;
    const auto finished = [&] {
        asked = asked || j.find(QStringLiteral("Bash needs permission"));
        return j.terminalText().contains(QStringLiteral("All four asked"));
    };
    JOURNEY_TRY(j, finished(), 45000);
    JOURNEY_VERIFY(j, !asked);
    JOURNEY_VERIFY(j, !QFile::exists(repo.path() + QStringLiteral("/one.txt")));
    for (const char *name : {"two", "three", "four"})
        JOURNEY_VERIFY(j, QFile::exists(repo.path() + QStringLiteral("/%1.txt").arg(QLatin1String(name))));

    j.step(QStringLiteral("Settings, Permissions lists the rule"));
    j.press(QKeySequence(QStringLiteral("Ctrl+,")));
    JOURNEY_FIND(j, permissions, QAbstractButton, QStringLiteral("Permissions"));
    j.click(permissions);
    JOURNEY_FIND(j, rule, QCheckBox, QStringLiteral("Bash(touch:*)"));
    JOURNEY_VERIFY(j, rule->isChecked());

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(PermissionJourney)
#include "PermissionJourney.moc"

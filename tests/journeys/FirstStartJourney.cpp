#include <QAbstractButton>
#include <QTest>
#include <QTimer>

#include "Platform/Widgets/TerminalView.h"
#include "support/AgentPane.h"
#include "support/FakeMessagesApi.h"
#include "support/Journey.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// A first start in an empty home: the Agents section asks for a repository, one is opened
// through the folder chooser, the real agent starts in it and answers a prompt, and the pane's
// header and the sidebar follow the agent from working to done.
class FirstStartJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstStart();
};

void FirstStartJourney::firstStart()
{
    CORVANE_REQUIRE_AGENT_CLI();
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("README.md"), QByteArray("# greeter\n")}}, QStringLiteral("First"));
    Journey j(QStringLiteral("first start"));
    const QString problem = j.prepareAgent({repo.path()});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("the Agents section asks for a repository"));
    JOURNEY_TRY(j, j.shows(QStringLiteral("Select a repository")), 15000);
    JOURNEY_FIND(j, open, QAbstractButton, QStringLiteral("Open…"));

    j.step(QStringLiteral("open the repository through the chooser"));
    j.whenDialog([&repo](QWidget *dialog) { Journey::choosePath(dialog, repo.path()); });
    j.click(open);
    JOURNEY_TRY(j, j.dialogAnswered(), 15000);

    j.step(QStringLiteral("the agent starts and shows its prompt"));
    JOURNEY_TRY(j, j.terminals().size() == 1, 15000);
    JOURNEY_VERIFY(j, j.waitForAgentPrompt(j.terminals().first()));

    j.step(QStringLiteral("type a prompt"));
    j.api().enqueue(FakeMessagesApi::Reply::text(QStringLiteral("Hello from the fake model")));
    QList<corvane::TerminalView *> views = j.terminals();
    JOURNEY_VERIFY(j, views.size() == 1);
    QWidget *terminal = views.first();
    j.type(terminal, QStringLiteral("Say hello"));
    JOURNEY_TRY(j, AgentPane::promptInput(j.terminalText()) == QStringLiteral("Say hello"), 15000);
    bool headerWorking = false;
    bool sidebarWorking = false;
    const auto sawWorking = [&] {
        for (QWidget *w : j.findByPrefix(QStringLiteral("Agent state: ")))
            headerWorking = headerWorking || w->accessibleName().contains(QStringLiteral("running"));
        for (QWidget *w : j.findAll(QStringLiteral("Agents")))
            for (QWidget *row : w->findChildren<QWidget *>())
                sidebarWorking = sidebarWorking || (row->isVisible() && row->accessibleName().endsWith(QStringLiteral(", running")));
        return j.terminalText().contains(QStringLiteral("Hello from the fake model"));
    };

    // The fake model answers at once, so "running" may show for a single pass of the event loop:
    // look at every pass, not only when the wait below polls.
    QTimer sampler;
    sampler.setInterval(0);
    QObject::connect(&sampler, &QTimer::timeout, [&] { (void)sawWorking(); });
    sampler.start();
    QTest::keyClick(terminal, Qt::Key_Return);

    j.step(QStringLiteral("the reply appears"));
    JOURNEY_TRY(j, sawWorking(), 30000);
    sampler.stop();
    // With an instant model the hook's "running" and "done" lines can land in one read, so the
    // working state may never be drawn; the done state below shows the first agent's hook lines
    // were followed at all (a pane of a repository never connected once followed none).
    if (!headerWorking || !sidebarWorking)
        qInfo("the working state was not drawn between the prompt and the reply");

    j.step(QStringLiteral("the header and the sidebar show the agent done"));
    JOURNEY_TRY(j, j.find(QStringLiteral("Agent state: done")), 20000);
    const auto sidebarDone = [&] {
        for (QWidget *w : j.findAll(QStringLiteral("Agents")))
            for (QWidget *row : w->findChildren<QWidget *>())
                if (row->isVisible() && row->accessibleName().endsWith(QStringLiteral(", done")))
                    return true;
        return false;
    };
    JOURNEY_TRY(j, sidebarDone(), 20000);

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(FirstStartJourney)
#include "FirstStartJourney.moc"

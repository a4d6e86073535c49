#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include "Platform/Widgets/TerminalView.h"
#include "Services/ClaudeCodeService.h"
#include "support/AgentPane.h"
#include "support/FakeMessagesApi.h"
#include "support/Journey.h"
#include "support/StubTool.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// A pane's life: a second chat, renamed; the panes stacked and side by side again; a
// workspace tab dragged over another and back; a chat whose agent cannot start, closed; a
// workspace closed; the app ended with SIGTERM and started again, with its workspaces, names,
// order and conversations back.
class PaneLifeJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void paneLife();
};

namespace {

// The workspace tabs in the order they are shown, by the names they read.
QStringList tabNames(const Journey &j)
{
    QList<QWidget *> tabs = j.findByPrefix(QStringLiteral("Workspace"));
    tabs.removeIf([](QWidget *w) {
        return qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) || w->inherits("QLabel");
    });
    std::sort(tabs.begin(), tabs.end(), [](QWidget *a, QWidget *b) {
        return a->mapToGlobal(QPoint(0, 0)).x() < b->mapToGlobal(QPoint(0, 0)).x();
    });
    QStringList names;
    for (QWidget *tab : tabs)
        names << tab->accessibleName();
    return names;
}

QWidget *tabNamed(const Journey &j, const QString &name)
{
    for (QWidget *w : j.findAll(name))
        if (!qobject_cast<QAbstractButton *>(w) && !w->inherits("QLabel"))
            return w;
    return nullptr;
}

QList<QWidget *> agentPanes(const Journey &j)
{
    return j.findAll(QStringLiteral("Agent pane"));
}

// Answers the new chat's "Select a repository" with the folder, through "Open…".
bool openInChooser(Journey &j, const QString &folder)
{
    QAbstractButton *open = nullptr;
    if (!j.waitFor([&] { return (open = j.find<QAbstractButton>(QStringLiteral("Open…"))) != nullptr; }, 10000))
        return false;
    const QString step = j.currentStep();
    j.step(step + QStringLiteral(": the folder chooser"));
    j.whenDialog([folder](QWidget *dialog) { Journey::choosePath(dialog, folder); });
    j.click(open);
    j.step(step);
    return j.waitFor([&] { return j.dialogAnswered() && !j.find(QStringLiteral("Select a repository")); }, 10000);
}

} // namespace

void PaneLifeJourney::paneLife()
{
    CORVANE_REQUIRE_AGENT_CLI();
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("README.md"), QByteArray("# panes\n")}}, QStringLiteral("First"));
    // The chat whose agent cannot start works in a folder of its own: closing it is what lets the
    // branch tracker drop a folder.
    TempGitRepo lone;
    lone.commitFiles({{QStringLiteral("README.md"), QByteArray("# alone\n")}}, QStringLiteral("First"));
    Journey j(QStringLiteral("pane life"));
    const QString problem = j.prepareAgent({repo.path(), lone.path()});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The agent is found only where the test puts it, so it can be taken away.
    const QString agentLink = QDir::homePath() + QStringLiteral("/.local/bin/claude");
    const QString agentTarget = QFile::symLinkTarget(agentLink);
    ToolFolders tools({QDir::homePath() + QStringLiteral("/.local/bin")});
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("open the repository in the first chat"));
    JOURNEY_VERIFY(j, openInChooser(j, repo.path()));
    j.step(QStringLiteral("the first agent starts"));
    JOURNEY_TRY(j, j.terminals().size() == 1, 15000);
    JOURNEY_VERIFY(j, j.waitForAgentPrompt(j.terminals().first()));

    j.step(QStringLiteral("talk to the first agent"));
    j.api().enqueue(FakeMessagesApi::Reply::text(QStringLiteral("Noted the word tangerine")));
    QWidget *first = j.terminals().first();
    j.type(first, QStringLiteral("Remember tangerine"));
    JOURNEY_TRY(j, AgentPane::promptInput(static_cast<corvane::TerminalView *>(first)->exportText())
                       == QStringLiteral("Remember tangerine"), 15000);
    QTest::keyClick(first, Qt::Key_Return);
    JOURNEY_TRY(j, j.terminalText().contains(QStringLiteral("Noted the word tangerine")), 30000);

    j.step(QStringLiteral("open a second chat"));
    JOURNEY_FIND(j, newChat, QAbstractButton, QStringLiteral("New chat"));
    j.click(newChat);
    JOURNEY_TRY(j, agentPanes(j).size() == 2, 10000);
    JOURNEY_VERIFY(j, openInChooser(j, repo.path()));
    JOURNEY_TRY(j, j.terminals().size() == 2, 15000);
    JOURNEY_VERIFY(j, j.waitForAgentPrompt(j.terminals().at(1)));

    j.step(QStringLiteral("rename the second chat"));
    QList<QWidget *> nameFields = j.findAll(QStringLiteral("Pane name"));
    JOURNEY_VERIFY(j, nameFields.size() == 2);
    std::sort(nameFields.begin(), nameFields.end(), [](QWidget *a, QWidget *b) {
        return a->mapToGlobal(QPoint(0, 0)).x() < b->mapToGlobal(QPoint(0, 0)).x();
    });
    auto *nameField = qobject_cast<QLineEdit *>(nameFields.at(1));
    JOURNEY_VERIFY(j, nameField);
    j.click(nameField);
    nameField->selectAll();
    j.type(nameField, QStringLiteral("Reviewer"));
    QTest::keyClick(nameField, Qt::Key_Return);
    JOURNEY_TRY(j, j.find(QStringLiteral("Reviewer")), 5000);

    j.step(QStringLiteral("stack the panes, then side by side again"));
    const auto panesSideBySide = [&] {
        const QList<QWidget *> panes = agentPanes(j);
        return panes.size() == 2 && panes.at(0)->mapToGlobal(QPoint(0, 0)).y() == panes.at(1)->mapToGlobal(QPoint(0, 0)).y();
    };
    const auto panesStacked = [&] {
        const QList<QWidget *> panes = agentPanes(j);
        return panes.size() == 2 && panes.at(0)->mapToGlobal(QPoint(0, 0)).x() == panes.at(1)->mapToGlobal(QPoint(0, 0)).x();
    };
    JOURNEY_TRY(j, panesSideBySide(), 5000);
    JOURNEY_FIND(j, stack, QAbstractButton, QStringLiteral("Panes side by side — stack vertically"));
    j.click(stack);
    JOURNEY_TRY(j, panesStacked(), 5000);
    JOURNEY_FIND(j, sideBySide, QAbstractButton, QStringLiteral("Panes stacked — switch to side by side"));
    j.click(sideBySide);
    JOURNEY_TRY(j, panesSideBySide(), 5000);

    j.step(QStringLiteral("add a second workspace"));
    const QStringList before = tabNames(j);
    JOURNEY_VERIFY(j, before.size() == 1);
    JOURNEY_FIND(j, newWorkspace, QAbstractButton, QStringLiteral("New workspace"));
    j.click(newWorkspace);
    JOURNEY_TRY(j, tabNames(j).size() == 2, 5000);
    const QStringList order = tabNames(j);

    j.step(QStringLiteral("a chat whose agent cannot start"));
    JOURNEY_VERIFY(j, QFile::remove(agentLink));
    corvane::ClaudeCodeService::invalidatePathCaches();
    JOURNEY_TRY(j, agentPanes(j).size() == 1, 5000);
    JOURNEY_VERIFY(j, openInChooser(j, lone.path()));
    JOURNEY_TRY(j, j.terminalText().contains(QStringLiteral("is not installed")), 15000);

    j.step(QStringLiteral("quit with SIGTERM"));
    JOURNEY_VERIFY(j, j.quitWithSigterm());

    j.step(QStringLiteral("start again, the agent still missing"));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed again"))));
    JOURNEY_TRY(j, tabNames(j) == order, 15000);
    JOURNEY_TRY(j, j.terminalText().contains(QStringLiteral("is not installed")), 15000);

    j.step(QStringLiteral("close the chat whose agent failed to start"));
    // As a user who read the message would: by then the pane's branch has been read, and closing
    // the pane takes its folder out of the branch tracker.
    JOURNEY_TRY(j, !j.findByPrefix(QStringLiteral("Show \u2018")).isEmpty(), 15000);
    // The only chat of its workspace: closing it starts a fresh one.
    JOURNEY_FIND(j, closeFailed, QAbstractButton, QStringLiteral("Close and start a fresh chat"));
    j.click(closeFailed);
    JOURNEY_TRY(j, j.find(QStringLiteral("Select a repository")), 10000);
    // The tracker let the folder go, and the app still answers.
    JOURNEY_TRY(j, j.findByPrefix(QStringLiteral("Show \u2018")).isEmpty(), 10000);
    JOURNEY_VERIFY(j, tabNames(j) == order);

    j.step(QStringLiteral("the first workspace is back with its names and conversations"));
    JOURNEY_VERIFY(j, QFile::link(agentTarget, agentLink));
    corvane::ClaudeCodeService::invalidatePathCaches();
    j.click(tabNamed(j, order.at(0)));
    JOURNEY_TRY(j, agentPanes(j).size() == 2, 10000);
    JOURNEY_TRY(j, j.find(QStringLiteral("Reviewer")), 10000);
    JOURNEY_TRY(j, j.terminalText().contains(QStringLiteral("Noted the word tangerine")), 30000);

    j.step(QStringLiteral("drag a workspace tab over the other and back"));
    JOURNEY_CHECK_STALLS(j);
    QWidget *left = tabNamed(j, order.at(0));
    QWidget *right = tabNamed(j, order.at(1));
    JOURNEY_VERIFY(j, left && right);
    const QPoint leftAt = left->mapToGlobal(left->rect().center());
    const QPoint rightAt = right->mapToGlobal(right->rect().center());
    const bool dragEnded = j.drag(left, {rightAt, rightAt + QPoint(2, 0), leftAt, leftAt + QPoint(2, 0)});
    if (!dragEnded)
        QFAIL(qPrintable(j.failure(j.dragProblem())));
    JOURNEY_TRY(j, tabNames(j) == order, 5000);
    // A drag that ended leaves no tab held: a click on a tab switches to it.
    j.click(tabNamed(j, order.at(1)));
    JOURNEY_TRY(j, j.find(QStringLiteral("Select a repository")), 5000);

    j.step(QStringLiteral("close the second workspace"));
    QWidget *second = tabNamed(j, order.at(1));
    JOURNEY_VERIFY(j, second);
    QAbstractButton *closeWorkspace = j.find<QAbstractButton>(QStringLiteral("Close workspace"), second);
    JOURNEY_VERIFY(j, closeWorkspace);
    j.click(closeWorkspace);
    // A workspace with running chats asks first.
    QMessageBox *confirm = nullptr;
    j.waitFor([&] { return (confirm = j.visible<QMessageBox>().value(0)) || tabNames(j).size() == 1; }, 5000);
    if (confirm)
        JOURNEY_VERIFY(j, Journey::pressButton(confirm, QStringLiteral("Close workspace")));
    JOURNEY_TRY(j, tabNames(j) == QStringList{order.at(0)}, 5000);
    JOURNEY_TRY(j, agentPanes(j).size() == 2, 5000);

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(PaneLifeJourney)
#include "PaneLifeJourney.moc"

/*
 * Runs one long scenario across two launches of the app. Before the first launch, it writes a
 * skill file into the home Documents folder, prepares the agent for a TempGitRepo, signs in
 * through the stub gh tool, and configures a FakeFirestore that knows the gh token. In the first
 * launch, the skill is imported, a team is created and the skill is shared with it. Each of these
 * steps is checked both in the interface and in the documents the store received, and the
 * clipboard must hold the join key stored for the team. After stop, the skill's id is written into
 * UserDefaults under ActiveSkillsStore's key. The second launch opens an agent, sends one message,
 * and checks that the system text of the last conversation call ends with the skill's block.
 */
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "Platform/Widgets/TerminalView.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/ActiveSkillsStore.h"
#include "Views/Toolkit/CustomItemListView.h"
#include "support/AgentPane.h"
#include "support/FakeFirestore.h"
#include "support/FakeMessagesApi.h"
#include "support/Journey.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// Skills shared with a team, against the stand-in team backend: the user signs in through the gh
// tool, imports a markdown file as a global skill, creates a team from the Team chip and finds its key
// on the clipboard, shares the skill with the team and sees it in the team's card; with the
// skill's id made active, a restart later the skill's text ends a new agent's standing context.
class TeamSkillsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shareAndInject();
};

namespace {

// This text is written to disk before the import and, trimmed, is looked for in the agent's system
// text at the end, so the whole file, front matter included, must reach the context.
const QByteArray kSkillText = "---\nname: review-notes\ndescription: Reads every hunk\n---\nRead every hunk twice.\n";

// Matched by object name among the visible views, so it returns null while the Skills panel is
// hidden or not yet built.
QAbstractItemView *skillsList(const Journey &j)
{
    for (QAbstractItemView *view : j.visible<QAbstractItemView>())
        if (view->objectName() == QStringLiteral("skillList"))
            return view;
    return nullptr;
}

// The row of the list that shows `text`.
QModelIndex rowShowing(const QAbstractItemView *list, const QString &text)
{
    // A null list yields an invalid index rather than a dereference, so callers can pass
    // skillsList's result straight in. Only the display text of column 0 is searched, and the
    // first match wins.
    for (int row = 0; list && row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data().toString().contains(text))
            return index;
    }
    return {};
}

// Sheets are matched by accessible name, not by window title, and only visible ones count, so a
// closed sheet reads as null.
QDialog *sheetNamed(const Journey &j, const QString &title)
{
    for (QDialog *dialog : j.visible<QDialog>())
        if (dialog->accessibleName() == title)
            return dialog;
    return nullptr;
}

// The documents of one collection of the stand-in store whose field `field` reads `value`.
bool storeHolds(const FakeFirestore &store, const QString &collection, const QString &field, const QString &value)
{
    for (auto it = store.documents.cbegin(); it != store.documents.cend(); ++it) {
        // Only documents directly under the collection count: a key such as orgs/abc has one
        // slash, while orgs/abc/members/x has three and is skipped.
        if (!it.key().startsWith(collection + u'/') || it.key().count(u'/') != 1)
            continue;
        // The field is read in the store's typed form, so only a stringValue can match.
        if (it.value().value(field).toObject().value(QStringLiteral("stringValue")).toString() == value)
            return true;
    }
    return false;
}

} // namespace

void TeamSkillsJourney::shareAndInject()
{
    CORVANE_REQUIRE_AGENT_CLI();
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("README.md"), QByteArray("# team\n")}}, QStringLiteral("First"));
    const QString source = QDir::homePath() + QStringLiteral("/Documents/review-notes.md");
    QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/Documents")));
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kSkillText);
    }

    Journey j(QStringLiteral("teamSkills"));
    // The repository path given here is the one the agent opens after the restart. An empty result
    // means the agent is ready.
    const QString problem = j.prepareAgent({repo.path()});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString signIn = j.signInThroughStubGh(QStringLiteral("octo"));
    QVERIFY2(signIn.isEmpty(), qPrintable(signIn));
    // The team backend's addresses point at the stand-in, which knows the gh tool's token.
    FakeFirestore backend;
    backend.configureApp();
    // The token given here is the one the gh sign-in above leaves for the app, so team calls made
    // with it resolve to this user id.
    backend.addUser(QStringLiteral("gho_journey"), QStringLiteral("uid-octo"));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("Toolkit, Skills: import the markdown file, listed under Global"));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Toolkit")));
    JOURNEY_FIND(j, skills, QAbstractButton, QStringLiteral("Skills"));
    j.click(skills);
    JOURNEY_FIND(j, import, QAbstractButton, QStringLiteral("Import skill"));
    j.whenDialog([source](QWidget *dialog) { Journey::choosePath(dialog, source); });
    j.click(import);
    JOURNEY_TRY(j, j.dialogAnswered(), 10000);
    JOURNEY_FIND(j, global, QAbstractButton, QStringLiteral("Global"));
    // The chip's text is its name, two spaces, then its count. Reading 1 means the import has
    // finished, which can take longer than answering the dialog, hence the longer wait.
    JOURNEY_TRY(j, global->text() == QStringLiteral("Global  1"), 30000);
    j.click(global);
    JOURNEY_TRY(j, rowShowing(skillsList(j), QStringLiteral("review-notes")).isValid(), 10000);

    j.step(QStringLiteral("Team: create a team, its key on the clipboard"));
    JOURNEY_FIND(j, team, QAbstractButton, QStringLiteral("Team"));
    j.click(team);
    JOURNEY_FIND(j, teams, QWidget, QStringLiteral("Teams"));
    // The Create pill is looked up inside the Teams section, because the create sheet has its own
    // button with the same name.
    QAbstractButton *createPill = j.find<QAbstractButton>(QStringLiteral("Create"), teams);
    JOURNEY_VERIFY(j, createPill);
    j.click(createPill);
    QDialog *createSheet = nullptr;
    JOURNEY_TRY(j, (createSheet = sheetNamed(j, QStringLiteral("Create Team"))), 10000);
    // Both are scoped to the sheet, so the Teams section's Create pill is not picked instead.
    QLineEdit *teamName = j.find<QLineEdit>(QStringLiteral("Team name"), createSheet);
    QAbstractButton *create = j.find<QAbstractButton>(QStringLiteral("Create"), createSheet);
    JOURNEY_VERIFY(j, teamName && create);
    j.type(teamName, QStringLiteral("Acme"));
    JOURNEY_TRY(j, create->isEnabled(), 5000);
    j.click(create);
    // The clipboard is read on every try, so the check passes once the copied key and the stored
    // joinKey of a team document agree.
    JOURNEY_TRY(j, storeHolds(backend, QStringLiteral("orgs"), QStringLiteral("name"), QStringLiteral("Acme")), 20000);
    JOURNEY_TRY(j, storeHolds(backend, QStringLiteral("orgs"), QStringLiteral("joinKey"),
                              QGuiApplication::clipboard()->text()),
                20000);
    JOURNEY_TRY(j, j.find(QStringLiteral("Acme")), 20000);

    j.step(QStringLiteral("share the imported skill with the team"));
    // Back on the Global chip, the skills list shows the imported skill again so that its row can
    // be shared.
    j.click(global);
    QAbstractItemView *list = nullptr;
    QModelIndex row;
    // Both the list and the row are assigned inside the condition, so the ones kept are those seen
    // on the successful try.
    JOURNEY_TRY(j, (list = skillsList(j)) && (row = rowShowing(list, QStringLiteral("review-notes"))).isValid(), 10000);
    // The row's share button, where the row draws it; the list reads the pointer's position.
    const QPoint shareAt = corvane::CustomItemListView::shareButtonRect(list->visualRect(row)).center();
    // setPos serves code that asks where the cursor is, and mouseMove serves code that follows
    // move events. The click then lands on the same point.
    QCursor::setPos(list->viewport()->mapToGlobal(shareAt));
    QTest::mouseMove(list->viewport(), shareAt);
    j.click(list->viewport(), shareAt);
    QDialog *shareSheet = nullptr;
    JOURNEY_TRY(j, (shareSheet = sheetNamed(j, QStringLiteral("Share to Team"))), 10000);
    QAbstractButton *acme = j.find<QAbstractButton>(QStringLiteral("Team Acme"), shareSheet);
    JOURNEY_VERIFY(j, acme);
    j.click(acme);
    QAbstractButton *share = j.find<QAbstractButton>(QStringLiteral("Share"), shareSheet);
    JOURNEY_VERIFY(j, share);
    // Share is waited on after the team is picked, rather than checked once.
    JOURNEY_TRY(j, share->isEnabled(), 10000);
    j.click(share);
    // The share is confirmed by a top-level document in the skills collection whose name field
    // matches the skill's front-matter name.
    JOURNEY_TRY(j, storeHolds(backend, QStringLiteral("skills"), QStringLiteral("name"), QStringLiteral("review-notes")),
                20000);
    // The sheet closing marks the share as finished in the interface before the Team chip is
    // clicked again to read the card.
    JOURNEY_TRY(j, !sheetNamed(j, QStringLiteral("Share to Team")), 15000);
    j.click(team);
    // The card counts one skill and one member, the only signed-in user, with a middle dot between
    // them.
    JOURNEY_TRY(j, j.shows(QStringLiteral("1 skill \u00B7 1 member")), 20000);
    // Opened, the card lists the skill, which its author may edit.
    JOURNEY_FIND(j, card, QPushButton, QStringLiteral("Acme"));
    j.click(card);
    JOURNEY_TRY(j, j.find(QStringLiteral("review-notes")) && j.find<QAbstractButton>(QStringLiteral("Edit skill")), 10000);

    j.step(QStringLiteral("quit; the skill made active by hand"));
    j.stop();
    // The value is written while the app is stopped, so the second start reads it from storage and
    // the skill is active in the new agent.
    QVERIFY(corvane::UserDefaults::standard().setValue(corvane::ActiveSkillsStore::storageKey,
                                                       QVariantList{QStringLiteral("global-skill-review-notes")}));

    j.step(QStringLiteral("start again: a new agent's standing context ends with the skill"));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed again"))));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Agents")));
    JOURNEY_FIND(j, open, QAbstractButton, QStringLiteral("Open…"));
    // The folder chooser is answered with the repository path given to prepareAgent earlier.
    j.whenDialog([&repo](QWidget *dialog) { Journey::choosePath(dialog, repo.path()); });
    j.click(open);
    JOURNEY_TRY(j, j.dialogAnswered(), 15000);
    // Exactly one terminal must exist, and the agent must show its prompt before anything is
    // typed, so the keys reach a waiting input.
    JOURNEY_TRY(j, j.terminals().size() == 1, 15000);
    JOURNEY_VERIFY(j, j.waitForAgentPrompt(j.terminals().first()));
    // The reply is queued before the message is sent, so the conversation call it triggers gets
    // this text.
    j.api().enqueue(FakeMessagesApi::Reply::text(QStringLiteral("Ready to review")));
    QWidget *terminal = j.terminals().first();
    j.type(terminal, QStringLiteral("Review it"));
    // The typed text is read back from the prompt line before Return is pressed, so the message
    // that is sent is the whole text.
    JOURNEY_TRY(j, AgentPane::promptInput(j.terminalText()) == QStringLiteral("Review it"), 15000);
    QTest::keyClick(terminal, Qt::Key_Return);
    JOURNEY_TRY(j, j.terminalText().contains(QStringLiteral("Ready to review")), 30000);
    const QList<FakeMessagesApi::Call> calls = j.api().conversationCalls();
    JOURNEY_VERIFY(j, !calls.isEmpty());
    // The last conversation call carries the system text built for the new agent, which is where
    // the active skills are added.
    const QString system = calls.last().systemText().trimmed();
    // The active skills close the standing context, the skill's whole text among them.
    const qsizetype block = system.lastIndexOf(QStringLiteral("=== Active Skills ==="));
    const QString tail = block < 0 ? QString() : system.mid(block);
    QVERIFY2(tail.endsWith(QStringLiteral("=== End Active Skills ===")) && tail.contains(QStringLiteral("[Skill: review-notes]"))
                 && tail.contains(QString::fromUtf8(kSkillText).trimmed()),
             qPrintable(j.failure(QStringLiteral("the standing context ends: ") + system.right(400))));

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(TeamSkillsJourney)
#include "TeamSkillsJourney.moc"

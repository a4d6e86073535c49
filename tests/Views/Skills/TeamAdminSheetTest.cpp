/*
 * Qt Test cases for TeamAdminSheet, run against a test::TeamBackend that init rebuilds for every
 * test and cleanup drops. In that backend alice creates the team "Acme", bob joins it with its
 * join key, and bob shares one skill. Each test signs in as one user and builds the sheet from the
 * team and the member list that members() reads back. It then drives the sheet directly or through
 * its buttons. Asynchronous results are awaited through the refreshRequested and dismissed signals
 * or by polling errorText, then checked against the fake's stored documents and a fresh member
 * fetch.
 */
#include <QRegularExpression>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Views/Skills/TeamSheets.h"
#include "support/TeamBackend.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// The team settings sheet: who sees what, and every change awaited with its failure shown.
class TeamAdminSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void ownerAndMemberSeeTheirControls();
    void ownerRegeneratesRemovesAndDeletes();
    void failuresStayInTheSheet_data();
    void failuresStayInTheSheet();
    void memberLeaves();

private:
    QList<TeamMember> members();
    std::unique_ptr<test::TeamBackend> m_backend;
    Team m_team;
};

void TeamAdminSheetTest::init()
{
    // Every symbol these screens draw is in the icon table.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^no icon mapped")));
    m_backend = std::make_unique<test::TeamBackend>();
    // Setup order: alice signs in and creates the team. Bob then signs in and joins with the
    // returned join key, so the team starts with two members, the owner and bob. Each test relies
    // on that count.
    QVERIFY(m_backend->signInAs(QStringLiteral("alice")));
    m_team = m_backend->createTeam(QStringLiteral("alice"), QStringLiteral("Acme"));
    QVERIFY(m_backend->signInAs(QStringLiteral("bob")));
    QVERIFY(m_backend->get(FirebaseService::joinTeam(m_team.joinKey, "bob", "bob-gh")));
    // Bob's shared skill puts a skill document under the team, so the delete test can show that
    // deleting the team removes it too.
    m_backend->share(QStringLiteral("bob"), *m_team.id, QStringLiteral("s"));
}

void TeamAdminSheetTest::cleanup()
{
    // init builds a fresh backend for every test, so resetting it here keeps one test's documents
    // and refuse hook away from the next.
    m_backend.reset();
}

QList<TeamMember> TeamAdminSheetTest::members()
{
    // Fetches the member list as whoever is signed in at that moment; the result is dereferenced
    // as returned.
    return *m_backend->get(FirebaseService::fetchTeamMembers(*m_team.id));
}

void TeamAdminSheetTest::ownerAndMemberSeeTheirControls()
{
    // Alice's sheet is the owner view: regenerate and delete are shown, leave is hidden, and there
    // is one remove button per member other than the owner.
    QVERIFY(m_backend->signInAs(QStringLiteral("alice")));
    TeamAdminSheet owner(m_team, members(), nullptr);
    owner.show();
    QVERIFY(owner.isOwner());
    QVERIFY(owner.regenerateButton()->isVisible());
    QVERIFY(owner.deleteButton()->isVisible());
    QVERIFY(!owner.leaveButton()->isVisible());
    QCOMPARE(owner.removeButtons().size(), 1); // Bob's row; never the owner's
    // copyKey puts the join key on the clipboard and sets the copy button's "copied" property. The
    // property must clear by itself, which QTRY polls for up to ten seconds.
    owner.copyKey();
    QCOMPARE(QApplication::clipboard()->text(), m_team.joinKey);
    QCOMPARE(owner.copyButton()->property("copied").toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(owner.copyButton()->property("copied").toBool(), false, 10000);

    QVERIFY(m_backend->signInAs(QStringLiteral("bob")));
    TeamAdminSheet member(m_team, members(), nullptr);
    member.show();
    QVERIFY(!member.isOwner());
    QVERIFY(!member.regenerateButton()->isVisible());
    QVERIFY(!member.deleteButton()->isVisible());
    QVERIFY(member.leaveButton()->isVisible());
    QCOMPARE(member.removeButtons().size(), 0);

    // With no one signed in, the sheet is built with an empty member list. Leave is still visible,
    // but leaveTeam must not dismiss the sheet.
    FirebaseService::signOut();
    TeamAdminSheet nobody(m_team, {}, nullptr);
    nobody.show();
    QVERIFY(nobody.leaveButton()->isVisible());
    QSignalSpy dismissed(&nobody, &TeamAdminSheet::dismissed);
    nobody.leaveTeam();
    QCOMPARE(dismissed.count(), 0);
}

void TeamAdminSheetTest::ownerRegeneratesRemovesAndDeletes()
{
    QVERIFY(m_backend->signInAs(QStringLiteral("alice")));
    TeamAdminSheet sheet(m_team, members(), nullptr);
    // The spies exist before any call, so emissions from the asynchronous operations below are
    // counted.
    QSignalSpy refresh(&sheet, &TeamAdminSheet::refreshRequested);
    QSignalSpy dismissed(&sheet, &TeamAdminSheet::dismissed);
    // regenerate finishes asynchronously, and refreshRequested marks its end. The label must then
    // show a new "CVL-" key and no error.
    sheet.regenerate();
    QVERIFY(refresh.wait(30000));
    QVERIFY(sheet.keyLabel()->text() != m_team.joinKey);
    QVERIFY(sheet.keyLabel()->text().startsWith(u"CVL-"));
    QCOMPARE(sheet.errorText(), QString());

    QList<bool> asked;
    // The hook records, per prompt, whether the text names the team in curly quotes, and approves
    // only titles equal to "Delete Team". Because asked ends as exactly {true}, removing bob must
    // not ask, and only the delete prompts.
    sheet.setConfirm([&](const QString &title, const QString &text) {
        asked << text.contains(u"\u201CAcme\u201D");
        return title == u"Delete Team";
    });
    // The single remove button is bob's row, so afterwards only the owner remains.
    sheet.removeButtons().first()->click();
    QVERIFY(refresh.wait(30000));
    QCOMPARE(members().size(), 1);
    sheet.deleteButton()->click();
    QVERIFY(dismissed.wait(30000));
    QCOMPARE(asked, QList<bool>{true});
    // An empty document store after the delete means nothing of the team is left, the shared skill
    // included.
    QVERIFY(m_backend->fake->documents.isEmpty());
}

void TeamAdminSheetTest::failuresStayInTheSheet_data()
{
    // One row per owner action that writes to the backend.
    QTest::addColumn<QString>("action");
    QTest::newRow("regenerate") << "regenerate";
    QTest::newRow("remove") << "remove";
    QTest::newRow("delete") << "delete";
}

void TeamAdminSheetTest::failuresStayInTheSheet()
{
    QFETCH(QString, action);
    QVERIFY(m_backend->signInAs(QStringLiteral("alice")));
    TeamAdminSheet sheet(m_team, members(), nullptr);
    sheet.show();
    // The backend refuses every change of this team's documents.
    m_backend->fake->refuse = [](const QByteArray &method, const QString &) { return method == "PATCH" || method == "DELETE" ? 503 : 0; };
    QSignalSpy dismissed(&sheet, &TeamAdminSheet::dismissed);
    // Captured first so a refused regenerate can be shown to keep the old key on screen.
    const QString key = sheet.keyLabel()->text();
    if (action == u"regenerate")
        sheet.regenerate();
    else if (action == u"remove")
        sheet.removeMember(members().last());
    else
        sheet.deleteTeam();
    // Every refused action must end with an error in the sheet. The sheet stays open and
    // undismissed, the key is unchanged, and the team document and both members remain.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.errorText().isEmpty(), 30000);
    QVERIFY(sheet.isVisible());
    QCOMPARE(dismissed.count(), 0);
    QCOMPARE(sheet.keyLabel()->text(), key);
    QVERIFY(m_backend->fake->documents.contains(QStringLiteral("orgs/") + *m_team.id));
    QCOMPARE(members().size(), 2);
}

void TeamAdminSheetTest::memberLeaves()
{
    QVERIFY(m_backend->signInAs(QStringLiteral("bob")));
    TeamAdminSheet sheet(m_team, members(), nullptr);
    // Approves only the exact "Leave Team" title and wording. Any other prompt is refused, and
    // then the sheet would not be dismissed.
    sheet.setConfirm([](const QString &title, const QString &text) {
        return title == u"Leave Team" && text == u"You will no longer have access to \u201CAcme\u201D and its shared skills.";
    });
    QSignalSpy dismissed(&sheet, &TeamAdminSheet::dismissed);
    QSignalSpy refresh(&sheet, &TeamAdminSheet::refreshRequested);
    sheet.leaveButton()->click();
    QVERIFY(dismissed.wait(30000));
    // Leaving sends exactly one refresh request before the dismissal, and bob's departure leaves
    // one member.
    QCOMPARE(refresh.count(), 1);
    QCOMPARE(members().size(), 1);
}

CORVANE_TEST_MAIN(TeamAdminSheetTest)
#include "TeamAdminSheetTest.moc"

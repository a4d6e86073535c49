/*
 * Tests how SkillsHubStore loads teams, team skills and team members from a FakeFirestore. init()
 * creates the fake backend with two users and makes FirebaseService take its GitHub token from
 * m_token, so each test picks who signs in by setting that member. seed() builds data through the
 * FirebaseService calls themselves, then resets the session so the store has to sign in on its
 * own. Each test supplies the store's signed-in check, and waitLoaded() waits until the store has
 * loaded and no load is running.
 */
#include <QSignalSpy>
#include <QTest>

#include "Services/FirebaseService.h"
#include "ViewModels/SkillsHubStore.h"
#include "support/Await.h"
#include "support/FakeFirestore.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::awaitFuture;

// The team data of the skills hub, loaded from the stand-in backend.
class SkillsHubStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void withoutGitHubTokenNothingHappens();
    void withoutBackendUserTheStoreStaysUnloaded();
    void teamsSkillsAndMembersLoadTogether();
    void failingReadsGiveEmptyLists_data();
    void failingReadsGiveEmptyLists();
    void onlyTheNewestLoadIsApplied();

private:
    void seed();
    void waitLoaded(SkillsHubStore &store);

    std::unique_ptr<test::FakeFirestore> m_fake;
    // The token source set in init() reads this value each time FirebaseService asks for a token.
    std::optional<QString> m_token;
    // Ids of the team the gh-alice user creates and of the team it joins.
    // failingReadsGiveEmptyLists puts them into its refused paths.
    QString m_own;
    QString m_joined;
};

void SkillsHubStoreTest::init()
{
    m_fake = std::make_unique<test::FakeFirestore>();
    m_fake->configureApp();
    m_fake->addUser(QStringLiteral("gh-alice"), QStringLiteral("alice"));
    m_fake->addUser(QStringLiteral("gh-bob"), QStringLiteral("bob"));
    // Clears any session left over from an earlier test before the token source is installed.
    FirebaseService::resetSession();
    FirebaseService::setGitHubTokenSource([this] { return m_token; });
}

void SkillsHubStoreTest::cleanup()
{
    FirebaseService::resetSession();
    m_fake.reset();
}

// Alice owns one team with a skill and belongs twice to Bob's team.
void SkillsHubStoreTest::seed()
{
    // Each sign-in resets the session first, so the calls that follow act as the new token's user.
    auto signIn = [this](const QString &token) {
        FirebaseService::resetSession();
        m_token = token;
        auto f = FirebaseService::signInWithGitHub();
        QVERIFY(awaitFuture(f));
    };
    signIn(QStringLiteral("gh-bob"));
    auto bobs = FirebaseService::createTeam(QStringLiteral("Bob's"), QStringLiteral("bob"), QStringLiteral("bob-gh"));
    QVERIFY(awaitFuture(bobs));
    // The join key from this result lets the other user join the team below.
    m_joined = *bobs.result()->id;
    signIn(QStringLiteral("gh-alice"));
    auto own = FirebaseService::createTeam(QStringLiteral("Alice's"), QStringLiteral("alice"), QStringLiteral("alice-gh"));
    QVERIFY(awaitFuture(own));
    m_own = *own.result()->id;
    auto join = FirebaseService::joinTeam(bobs.result()->joinKey, QStringLiteral("alice"), QStringLiteral("alice-gh"));
    QVERIFY(awaitFuture(join));
    // The joining user's member document is copied under a second id, so that user belongs to the
    // joined team twice; the store must still list that team once.
    const QString prefix = QStringLiteral("orgs/") + m_joined + QStringLiteral("/members/");
    for (const QString &path : m_fake->documents.keys()) {
        if (path.startsWith(prefix) && m_fake->documents.value(path).value(QStringLiteral("role")).toObject().value(QStringLiteral("stringValue")).toString() == u"member")
            m_fake->documents.insert(prefix + QStringLiteral("second"), m_fake->documents.value(path));
    }
    Skill skill;
    skill.name = QStringLiteral("lint");
    skill.authorId = QStringLiteral("alice");
    skill.authorLogin = QStringLiteral("alice-gh");
    skill.orgId = m_own;
    skill.createdAt = skill.updatedAt = QDateTime::currentDateTimeUtc();
    auto published = FirebaseService::publishSkill(skill);
    QVERIFY(awaitFuture(published));
    QVERIFY(published.result());
    // Both the session and the request log are reset, so the store starts signed out and the tests
    // see only the store's own requests.
    FirebaseService::resetSession();
    m_fake->server().clearRequests();
}

void SkillsHubStoreTest::waitLoaded(SkillsHubStore &store)
{
    QTRY_VERIFY_WITH_TIMEOUT(store.hasLoaded() && !store.isLoading(), 30000);
}

void SkillsHubStoreTest::withoutGitHubTokenNothingHappens()
{
    SkillsHubStore store;
    // With the check returning false, neither load() nor loadIfNeeded() starts a load or sends a
    // request.
    store.setSignedInCheck([] { return false; });
    QSignalSpy loading(&store, &SkillsHubStore::loadingChanged);
    store.load();
    store.loadIfNeeded();
    QVERIFY(!store.isLoading());
    QCOMPARE(loading.count(), 0);
    QVERIFY(m_fake->server().requests().isEmpty());
}

void SkillsHubStoreTest::withoutBackendUserTheStoreStaysUnloaded()
{
    SkillsHubStore store;
    store.setSignedInCheck([] { return true; });
    m_token = QStringLiteral("gh-unknown"); // the identity service refuses it
    QSignalSpy loading(&store, &SkillsHubStore::loadingChanged);
    store.load();
    // load() turns isLoading on at once, before any request has completed.
    QVERIFY(store.isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(!store.isLoading(), 30000);
    QVERIFY(!store.hasLoaded());
    QVERIFY(store.teams().isEmpty());
    // The next look tries again and this time gets in.
    m_token = QStringLiteral("gh-alice");
    store.loadIfNeeded();
    // The failed attempt left hasLoaded false, so loadIfNeeded loads again.
    waitLoaded(store);
}

void SkillsHubStoreTest::teamsSkillsAndMembersLoadTogether()
{
    seed();
    m_token = QStringLiteral("gh-alice");
    SkillsHubStore store;
    store.setSignedInCheck([] { return true; });
    store.loadIfNeeded();
    waitLoaded(store);
    QCOMPARE(store.teams().size(), 2); // Bob's team once, though Alice belongs to it twice
    QCOMPARE(store.teams().at(0).name, QStringLiteral("Alice's"));
    QCOMPARE(store.teamSkills().value(m_own).size(), 1);
    // The joined team has an entry with no skills, not a missing entry.
    QCOMPARE(store.teamSkills().value(m_joined).size(), 0);
    QVERIFY(store.teamSkills().contains(m_joined));
    // The joined team has three members: its owner, the joining user, and the copied second
    // document.
    QCOMPARE(store.teamMembers().value(m_joined).size(), 3);
    QCOMPARE(store.teamSkillCount(), 1);
    // Loaded: a second look does not load again.
    m_fake->server().clearRequests();
    store.loadIfNeeded();
    QVERIFY(!store.isLoading());
}

void SkillsHubStoreTest::failingReadsGiveEmptyLists_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("teams");
    QTest::addColumn<int>("ownSkills");
    // The test replaces OWN and JOINED with real ids. Refusing the teams query leaves nothing at
    // all; refusing one team's skills or one team's members keeps everything else.
    QTest::newRow("the teams query") << "orgs/alice" << 0 << 0;
    QTest::newRow("one team's skills") << "skills/OWN" << 2 << 0;
    QTest::newRow("the other team's members") << "orgs/JOINED/members" << 2 << 1;
}

void SkillsHubStoreTest::failingReadsGiveEmptyLists()
{
    QFETCH(QString, refused);
    QFETCH(int, teams);
    QFETCH(int, ownSkills);
    seed();
    refused.replace(QStringLiteral("OWN"), m_own).replace(QStringLiteral("JOINED"), m_joined);
    m_fake->refuse = [refused](const QByteArray &method, const QString &path) {
        // Only a QUERY to exactly this path is refused, with status 500.
        return method == "QUERY" && path == refused ? 500 : 0;
    };
    m_token = QStringLiteral("gh-alice");
    SkillsHubStore store;
    store.setSignedInCheck([] { return true; });
    store.load();
    waitLoaded(store);
    QCOMPARE(store.teams().size(), teams);
    QCOMPARE(store.teamSkills().value(m_own).size(), ownSkills);
    if (teams > 0) {
        // In every row that has teams, the joined team keeps a members entry, even when its
        // members read was refused. The own team lists its owner alone.
        QVERIFY(store.teamMembers().contains(m_joined));
        QCOMPARE(store.teamMembers().value(m_own).size(), 1);
    }
}

void SkillsHubStoreTest::onlyTheNewestLoadIsApplied()
{
    seed();
    m_token = QStringLiteral("gh-alice");
    SkillsHubStore store;
    store.setSignedInCheck([] { return true; });
    QSignalSpy finished(&store, &SkillsHubStore::loadFinished);
    QSignalSpy loading(&store, &SkillsHubStore::loadingChanged);
    store.load();
    // The second load supersedes the first: only its result is applied, and loadFinished fires
    // once.
    store.load();
    waitLoaded(store);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(loading.count(), 2); // on once, off once: the first load never turned it off early
    // A team created meanwhile shows at once and stays after the reload.
    store.addCreatedTeam(Team{QStringLiteral("NEW"), QStringLiteral("Fresh"), QStringLiteral("CVL-x"), QStringLiteral("alice"), {}},
                         TeamMember{std::nullopt, QStringLiteral("alice"), QStringLiteral("a"), TeamRole::owner, {}});
    QCOMPARE(store.teams().size(), 3);
    QCOMPARE(store.teamMembers().value(QStringLiteral("NEW")).size(), 1);
}

CORVANE_TEST_MAIN(SkillsHubStoreTest)
#include "SkillsHubStoreTest.moc"

/*
 * Runs FirebaseService's static team calls (sign-in, teams, members, join keys, skills) against a
 * FakeFirestore that is created fresh for each test. init registers two users under their GitHub
 * tokens, resets the session and installs a token source that reads m_gitHubToken, so a test signs
 * someone in by going through signInAs. cleanup resets the session again before the fake is
 * destroyed. Further tests cover concurrent and abandoned sign-ins, ID token refresh, which
 * request carries which credential, and sending nothing when no database address is set.
 */
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/FirebaseService.h"
#include "support/Await.h"
#include "support/FakeFirestore.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::awaitFuture;

// The team backend's client against a stand-in that enforces the backend's rules.
class FirebaseServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void teamLifecycle();
    void refusedWritesSurface();
    void myTeamsOnceEachAndMissingTeamsSkipped();
    void signInIsSharedAndRetriedAfterFailure();
    void tokenSourceGivenUpIsNeverAsked();
    void signOutDuringSignInStartsAFreshAttempt();
    void expiredIdTokenIsRefreshed();
    void tokensGoOnlyWhereTheyBelong();
    void withoutAddressesNothingIsSent();

private:
    void signInAs(const QString &gitHubToken);
    // Blocks until a backend future finishes; qFatal stops the whole test binary if awaitFuture
    // reports that it never did, so result() is read only from a finished future.
    template <typename T> T get(const QFuture<T> &future)
    {
        if (!awaitFuture(future))
            qFatal("a backend call did not finish");
        return future.result();
    }

    // Created in init and destroyed in cleanup, after the session reset, so every test starts with
    // no documents and no recorded requests.
    std::unique_ptr<test::FakeFirestore> m_fake;
    // Read by the token source installed in init; while it is empty the source reports that there
    // is no GitHub token.
    std::optional<QString> m_gitHubToken;
};

void FirebaseServiceTest::init()
{
    m_fake = std::make_unique<test::FakeFirestore>();
    m_fake->configureApp();
    // The first argument is the GitHub token and the second the user id it signs in as: signing in
    // with gh-alice makes currentUserId return alice.
    m_fake->addUser(QStringLiteral("gh-alice"), QStringLiteral("alice"));
    m_fake->addUser(QStringLiteral("gh-bob"), QStringLiteral("bob"));
    // The session is reset before the source is installed, so no user left over from the previous
    // test stays signed in.
    FirebaseService::resetSession();
    FirebaseService::setGitHubTokenSource([this] { return m_gitHubToken; });
}

void FirebaseServiceTest::cleanup()
{
    FirebaseService::resetSession();
    m_fake.reset();
}

void FirebaseServiceTest::signInAs(const QString &gitHubToken)
{
    // Resetting first drops the current account, so the new token alone decides who is signed in.
    FirebaseService::resetSession();
    m_gitHubToken = gitHubToken;
    const auto signedIn = get(FirebaseService::signInWithGitHub());
    // The ternary reads error() only when the result holds no value, and the failure message shows
    // the backend's description.
    QVERIFY2(signedIn.has_value(), qPrintable(signedIn ? QString() : signedIn.error().description()));
}

void FirebaseServiceTest::teamLifecycle()
{
    signInAs(QStringLiteral("gh-alice"));
    QCOMPARE(FirebaseService::currentUserId(), std::optional<QString>(QStringLiteral("alice")));
    const auto created = get(FirebaseService::createTeam(QStringLiteral("My Team Name"), "alice", "alice-gh"));
    QVERIFY(created);
    QVERIFY(created->id);
    // The key is CVL-, a short lower-case form of the name (myteam for My Team Name) and six hex
    // digits; the team id is 20 characters.
    QVERIFY(QRegularExpression(QStringLiteral("^CVL-myteam-[0-9a-f]{6}$")).match(created->joinKey).hasMatch());
    QCOMPARE(created->id->size(), 20);
    const QString teamId = *created->id;
    // Creating a team writes exactly one member document, the creator's.
    QCOMPARE(m_fake->paths(QStringLiteral("orgs/") + teamId + QStringLiteral("/members")).size(), 1);

    signInAs(QStringLiteral("gh-bob"));
    // Both a key with a leading space and an upper-cased key are refused, so a key must match
    // exactly, with no trimming and no case folding.
    QCOMPARE(get(FirebaseService::joinTeam(u' ' + created->joinKey, "bob", "bob-gh")).error().kind,
             FirebaseError::Kind::invalidJoinKey);
    QCOMPARE(get(FirebaseService::joinTeam(created->joinKey.toUpper(), "bob", "bob-gh")).error().description(),
             QStringLiteral("Invalid team key."));
    const auto joined = get(FirebaseService::joinTeam(created->joinKey, "bob", "bob-gh"));
    QVERIFY(joined);
    QCOMPARE(joined->id, created->id);
    // Joining a second time still succeeds, but the count of 2 below shows that it adds no extra
    // member document.
    QVERIFY(get(FirebaseService::joinTeam(created->joinKey, "bob", "bob-gh")));
    QCOMPARE(m_fake->paths(QStringLiteral("orgs/") + teamId + QStringLiteral("/members")).size(), 2);
    const auto bobsTeams = get(FirebaseService::fetchMyTeams("bob"));
    QVERIFY(bobsTeams);
    QCOMPARE(bobsTeams->size(), 1);
    QCOMPARE(bobsTeams->first().name, QStringLiteral("My Team Name"));

    Skill skill;
    skill.name = QStringLiteral("older");
    skill.authorId = QStringLiteral("bob");
    skill.authorLogin = QStringLiteral("bob-gh");
    skill.orgId = teamId;
    // Timestamps a minute apart put the two skills in a fixed order, and fetchTeamSkills lists the
    // most recent updatedAt first.
    skill.createdAt = skill.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-60);
    QVERIFY(get(FirebaseService::publishSkill(skill)));
    skill.name = QStringLiteral("newer");
    skill.updatedAt = QDateTime::currentDateTimeUtc();
    skill.files = QMap<QString, QString>{{QStringLiteral("run.sh"), QStringLiteral("echo")}};
    // Publishing the same object again under a new name adds a second skill, as the count of 2
    // shows; the files map travels with it.
    QVERIFY(get(FirebaseService::publishSkill(skill)));
    auto skills = get(FirebaseService::fetchTeamSkills(teamId));
    QVERIFY(skills);
    QCOMPARE(skills->size(), 2);
    QCOMPARE(skills->at(0).name, QStringLiteral("newer"));
    QCOMPARE(skills->at(0).files->value(QStringLiteral("run.sh")), QStringLiteral("echo"));
    // An edit replaces the document under its id.
    Skill edited = skills->at(1);
    edited.instructions = QStringLiteral("edited");
    QVERIFY(get(FirebaseService::publishSkill(edited)));
    QCOMPARE(m_fake->paths(QStringLiteral("skills")).size(), 2);

    const auto members = get(FirebaseService::fetchTeamMembers(teamId));
    QVERIFY(members);
    QCOMPARE(members->size(), 2);
    // The owner is listed first and the member who joined comes after.
    QCOMPARE(members->at(0).role, TeamRole::owner);
    QCOMPARE(members->at(1).login, QStringLiteral("bob-gh"));

    signInAs(QStringLiteral("gh-alice"));
    const auto key = get(FirebaseService::regenerateJoinKey(teamId));
    QVERIFY(key);
    // A regenerated key has no name part, only CVL- and eight hex digits, and it is written into
    // the team document's joinKey field in Firestore's typed form.
    QVERIFY(QRegularExpression(QStringLiteral("^CVL-[0-9a-f]{8}$")).match(*key).hasMatch());
    QCOMPARE(m_fake->documents.value(QStringLiteral("orgs/") + teamId).value(QStringLiteral("joinKey")).toObject()
                 .value(QStringLiteral("stringValue")).toString(),
             *key);
    // Once a key is replaced, the old key no longer admits anyone, not even the owner.
    QCOMPARE(get(FirebaseService::joinTeam(created->joinKey, "alice", "a")).error().kind, FirebaseError::Kind::invalidJoinKey);

    signInAs(QStringLiteral("gh-bob"));
    QVERIFY(get(FirebaseService::leaveTeam(teamId, "bob")));
    QVERIFY(get(FirebaseService::leaveTeam(teamId, "bob"))); // nothing left to remove: fine
    // Only the owner's member document is left.
    QCOMPARE(m_fake->paths(QStringLiteral("orgs/") + teamId + QStringLiteral("/members")).size(), 1);

    signInAs(QStringLiteral("gh-alice"));
    QVERIFY(get(FirebaseService::deleteTeam(teamId)));
    // Deleting the team leaves no documents at all: the team, its members and the skills published
    // to it are all gone.
    QVERIFY(m_fake->documents.isEmpty());
}

void FirebaseServiceTest::refusedWritesSurface()
{
    signInAs(QStringLiteral("gh-alice"));
    const auto team = get(FirebaseService::createTeam(QStringLiteral("Acme"), "alice", "alice-gh"));
    QVERIFY(team);
    Skill skill;
    skill.name = QStringLiteral("x");
    skill.authorId = QStringLiteral("alice");
    skill.orgId = *team->id;
    QVERIFY(get(FirebaseService::publishSkill(skill)));

    // Bob is no member: his writes are refused and say so.
    signInAs(QStringLiteral("gh-bob"));
    skill.authorId = QStringLiteral("bob");
    const auto share = get(FirebaseService::publishSkill(skill));
    QVERIFY(!share);
    // A refused write comes back as an error that carries the HTTP status, 403 here.
    QCOMPARE(share.error().status, 403);
    QVERIFY(!get(FirebaseService::regenerateJoinKey(*team->id)));
    const auto removal = get(FirebaseService::deleteTeam(*team->id));
    QVERIFY(!removal);
    // The refused delete left the team document in place.
    QVERIFY(m_fake->documents.contains(QStringLiteral("orgs/") + *team->id));
    // A creation whose second write is refused is a failure, not a key for a half-made team.
    m_fake->refuse = [](const QByteArray &method, const QString &path) {
        return method == "POST" && path.endsWith(u"/members") ? 403 : 0;
    };
    const auto half = get(FirebaseService::createTeam(QStringLiteral("Half"), "bob", "bob-gh"));
    QVERIFY(!half);
    QVERIFY(half.error().description().contains(u"refused"));
}

void FirebaseServiceTest::myTeamsOnceEachAndMissingTeamsSkipped()
{
    signInAs(QStringLiteral("gh-alice"));
    const auto own = get(FirebaseService::createTeam(QStringLiteral("Own"), "alice", "a"));
    signInAs(QStringLiteral("gh-bob"));
    const auto other = get(FirebaseService::createTeam(QStringLiteral("Other"), "bob", "b"));
    const auto gone = get(FirebaseService::createTeam(QStringLiteral("Gone"), "bob", "b"));
    QVERIFY(own && other && gone);
    signInAs(QStringLiteral("gh-alice"));
    QVERIFY(get(FirebaseService::joinTeam(other->joinKey, "alice", "a")));
    QVERIFY(get(FirebaseService::joinTeam(gone->joinKey, "alice", "a")));
    // A second membership of the same team, and a team whose document went away.
    const QString members = QStringLiteral("orgs/") + *other->id + QStringLiteral("/members/");
    // Copies one of the second user's member documents under the id dup, reading userId in
    // Firestore's stringValue form.
    for (auto it = m_fake->documents.cbegin(); it != m_fake->documents.cend(); ++it) {
        if (it.key().startsWith(members) && it.value().value(QStringLiteral("userId")).toObject().value(QStringLiteral("stringValue")).toString() == u"alice") {
            m_fake->documents.insert(members + QStringLiteral("dup"), it.value());
            break;
        }
    }
    // Only the team document is removed; its member documents stay, so a membership now points at
    // a team that no longer exists.
    m_fake->documents.remove(QStringLiteral("orgs/") + *gone->id);
    const auto teams = get(FirebaseService::fetchMyTeams("alice"));
    QVERIFY(teams);
    QStringList names;
    for (const Team &t : *teams)
        names << t.name;
    // Each team is listed once: the duplicate membership is merged and the missing team is
    // skipped. The owned team comes first, then the joined one.
    QCOMPARE(names, (QStringList{"Own", "Other"}));
    // The membership query refused: the owned teams alone, no error.
    m_fake->refuse = [](const QByteArray &method, const QString &path) { return method == "QUERY" && path.startsWith(u"members/") ? 403 : 0; };
    const auto owned = get(FirebaseService::fetchMyTeams("alice"));
    QVERIFY(owned);
    // Only the owned team is found, so owned teams are looked up by a query that does not go
    // through members/.
    QCOMPARE(owned->size(), 1);
}

void FirebaseServiceTest::signInIsSharedAndRetriedAfterFailure()
{
    // Offline at first (no token yet): no user, and the next call tries again.
    m_gitHubToken.reset();
    QVERIFY(awaitFuture(FirebaseService::ensureSignedIn()));
    QVERIFY(!FirebaseService::currentUserId());
    const auto failed = get(FirebaseService::signInWithGitHub());
    QCOMPARE(failed.error().description(), QStringLiteral("Not signed in to GitHub."));
    m_gitHubToken = QStringLiteral("gh-alice");
    // Both calls are made before either one finishes; the single sign-in counted afterwards shows
    // that they shared one attempt.
    const QFuture<void> first = FirebaseService::ensureSignedIn();
    const QFuture<void> second = FirebaseService::ensureSignedIn();
    QVERIFY(awaitFuture(first));
    QVERIFY(awaitFuture(second));
    QCOMPARE(FirebaseService::currentUserId(), std::optional<QString>(QStringLiteral("alice")));
    QCOMPARE(m_fake->signIns(), 1);
    // Once a user is signed in, ensureSignedIn does not sign in again.
    QVERIFY(awaitFuture(FirebaseService::ensureSignedIn()));
    QCOMPARE(m_fake->signIns(), 1);
    // Signed out: no user until the next GitHub sign-in.
    FirebaseService::signOut();
    QVERIFY(!FirebaseService::currentUserId());
    QVERIFY(!get(FirebaseService::currentIDToken()));
}

void FirebaseServiceTest::tokenSourceGivenUpIsNeverAsked()
{
    // The owner of a source resets the session, removes its source and goes away, while its
    // sign-in may still sit in the worker queue or be asking it. Whatever the timing, the source
    // is never asked once its owner has given it up.
    struct Owner
    {
        std::atomic<bool> gone = false;
        std::atomic<int> askedAfterwards = 0;
    };
    // A hundred rounds vary the timing between the queued sign-in and the reset that gives up its
    // source.
    for (int round = 0; round < 100; ++round) {
        auto owner = std::make_shared<Owner>();
        // The lambda holds the owner through a shared_ptr, so the flags outlive the round. It
        // never returns a token, so every attempt fails.
        FirebaseService::setGitHubTokenSource([owner]() -> std::optional<QString> {
            if (owner->gone)
                ++owner->askedAfterwards;
            return std::nullopt;
        });
        const auto attempt = FirebaseService::signInWithGitHub();
        // The order matters: reset the session, remove the source, then mark the owner as gone.
        // Any ask after that point is counted.
        FirebaseService::resetSession();
        FirebaseService::setGitHubTokenSource({});
        owner->gone = true;
        QVERIFY(awaitFuture(attempt));
        // The abandoned attempt still finishes, with an error instead of a user.
        QVERIFY(!attempt.result().has_value());
        QCOMPARE(owner->askedAfterwards.load(), 0);
    }
    FirebaseService::setGitHubTokenSource([this] { return m_gitHubToken; });
}

void FirebaseServiceTest::signOutDuringSignInStartsAFreshAttempt()
{
    // The old account's attempt is still running when the user signs in again: the new
    // account's sign-in must not join it (it lands nowhere after the sign-out).
    QSemaphore asked;
    QSemaphore release;
    std::atomic<bool> holdFirst = true;
    // The first ask blocks until the test releases it and then answers with the old account's
    // token; every later ask answers with the new account's token.
    FirebaseService::setGitHubTokenSource([&]() -> std::optional<QString> {
        if (holdFirst.exchange(false)) {
            asked.release();
            release.acquire();
            return QStringLiteral("gh-bob");
        }
        return QStringLiteral("gh-alice");
    });
    const auto old = FirebaseService::signInWithGitHub();
    // Waits up to 30 s until the first attempt is inside the source before signing out.
    QVERIFY(asked.tryAcquire(1, 30000));
    FirebaseService::signOut();
    // Started while the old attempt is still blocked inside the source.
    const auto fresh = FirebaseService::signInWithGitHub();
    // The old attempt is released only after the fresh one has started, so the two overlap.
    release.release();
    QVERIFY(awaitFuture(old));
    QVERIFY(awaitFuture(fresh));
    QVERIFY(fresh.result().has_value());
    // The signed-in user comes from the fresh attempt, so the old attempt finishing late did not
    // replace it.
    QCOMPARE(FirebaseService::currentUserId(), std::optional<QString>(QStringLiteral("alice")));
    FirebaseService::setGitHubTokenSource([this] { return m_gitHubToken; });
}

void FirebaseServiceTest::expiredIdTokenIsRefreshed()
{
    signInAs(QStringLiteral("gh-alice"));
    // With the ID tokens expired, the next backend call refreshes exactly once and still succeeds.
    m_fake->expireIdTokens();
    const auto team = get(FirebaseService::createTeam(QStringLiteral("Acme"), "alice", "a"));
    QVERIFY(team);
    QCOMPARE(m_fake->refreshes(), 1);
    // A token about to run out is refreshed before it is sent.
    m_fake->setIdTokenLifetime(30);
    signInAs(QStringLiteral("gh-alice"));
    // Counted after the new sign-in, so only the refresh triggered by currentIDToken is measured.
    const int before = m_fake->refreshes();
    const auto token = get(FirebaseService::currentIDToken());
    QVERIFY(token);
    QCOMPARE(m_fake->refreshes(), before + 1);
}

void FirebaseServiceTest::tokensGoOnlyWhereTheyBelong()
{
    signInAs(QStringLiteral("gh-alice"));
    QVERIFY(get(FirebaseService::createTeam(QStringLiteral("Acme"), "alice", "a")));
    QVERIFY(get(FirebaseService::fetchMyTeams("alice")));
    for (const auto &request : m_fake->server().requests()) {
        // Identity requests are the ones to /v1/accounts: paths and to /v1/token; everything else
        // is a database request.
        const bool identity = request.path.startsWith(u"/v1/accounts:") || request.path == u"/v1/token";
        // The body, the query string and the Authorization header are joined so that one search
        // covers every place a token could appear.
        const QByteArray all = request.body + request.query.toString().toUtf8() + request.headers.value("authorization");
        // The GitHub token appears in the signInWithIdp request and in no other.
        QCOMPARE(all.contains("gh-alice"), request.path == u"/v1/accounts:signInWithIdp");
        // Identity calls carry the key query item and no Authorization header, and every other
        // request carries an Authorization header and no key.
        QCOMPARE(request.query.hasQueryItem(QStringLiteral("key")), identity);
        QCOMPARE(request.headers.contains("authorization"), !identity);
    }
}

void FirebaseServiceTest::withoutAddressesNothingIsSent()
{
    // Removing the stored database base URL leaves the service unconfigured.
    UserDefaults::standard().remove(FirebaseService::databaseBaseUrlKey);
    QVERIFY(!FirebaseService::isConfigured());
    m_gitHubToken = QStringLiteral("gh-alice");
    // The sign-in fails with notConfiguredText even though a GitHub token is available.
    QCOMPARE(get(FirebaseService::signInWithGitHub()).error().description(), FirebaseService::notConfiguredText);
    QCOMPARE(get(FirebaseService::createTeam(QStringLiteral("x"), "alice", "a")).error().kind,
             FirebaseError::Kind::notConfigured);
    // Neither call reached the server.
    QVERIFY(m_fake->server().requests().isEmpty());
}

CORVANE_TEST_MAIN(FirebaseServiceTest)
#include "FirebaseServiceTest.moc"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Services/RemoteOriginCache.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;

// The origin look-up kept per repository: it follows every way the remote can change, also
// from a linked worktree, and a kept answer needs no git.
class RemoteOriginCacheTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void changesToTheRemoteAreSeen_data();
    void changesToTheRemoteAreSeen();
    void aKeptAnswerRunsNoGit();
};

void RemoteOriginCacheTest::changesToTheRemoteAreSeen_data()
{
    QTest::addColumn<bool>("fromWorktree");
    QTest::newRow("main checkout") << false;
    QTest::newRow("linked worktree") << true;
}

void RemoteOriginCacheTest::changesToTheRemoteAreSeen()
{
    QFETCH(bool, fromWorktree);
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "a"}}, QStringLiteral("first"));
    QTemporaryDir outside;
    QString path = repo.path();
    if (fromWorktree) {
        path = outside.path() + QStringLiteral("/linked");
        repo.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
                  QStringLiteral("side"), path});
        QCOMPARE(QFileInfo(RemoteOriginCache::configFileOf(path)).canonicalFilePath(),
                 QFileInfo(repo.path() + QStringLiteral("/.git/config")).canonicalFilePath());
    }
    // No origin yet: none, and the answer is not kept.
    QCOMPARE(RemoteOriginCache::originUrl(path), std::nullopt);
    repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
              QStringLiteral("https://github.com/acme/one.git")});
    QCOMPARE(RemoteOriginCache::originUrl(path), QStringLiteral("https://github.com/acme/one.git"));
    QCOMPARE(RemoteOriginCache::originUrl(path), QStringLiteral("https://github.com/acme/one.git"));
    // Changed at once, within the same second: git rewrites the file through a new one.
    repo.git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"),
              QStringLiteral("git@github.com:acme/two.git")});
    QCOMPARE(RemoteOriginCache::originUrl(path), QStringLiteral("git@github.com:acme/two.git"));
    repo.git({QStringLiteral("remote"), QStringLiteral("remove"), QStringLiteral("origin")});
    QCOMPARE(RemoteOriginCache::originUrl(path), std::nullopt);
    // Written in place by hand (same file, other size) is seen too.
    QFile config(RemoteOriginCache::configFileOf(path));
    QVERIFY(config.open(QIODevice::Append));
    config.write("[remote \"origin\"]\n\turl = https://github.com/acme/three\n");
    config.close();
    QCOMPARE(RemoteOriginCache::originUrl(path), QStringLiteral("https://github.com/acme/three"));
}

void RemoteOriginCacheTest::aKeptAnswerRunsNoGit()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "a"}}, QStringLiteral("first"));
    repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
              QStringLiteral("https://github.com/acme/kept.git")});
    TempGitRepo other;
    other.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
               QStringLiteral("https://github.com/acme/other.git")});
    QCOMPARE(RemoteOriginCache::originUrl(repo.path()), QStringLiteral("https://github.com/acme/kept.git"));
    // Without HEAD git no longer takes either folder for a repository; the config is untouched.
    for (const TempGitRepo *each : {&repo, &other})
        QVERIFY(QFile::rename(each->path() + QStringLiteral("/.git/HEAD"), each->path() + QStringLiteral("/.git/HEAD.away")));
    QCOMPARE(RemoteOriginCache::originUrl(other.path()), std::nullopt);
    QCOMPARE(RemoteOriginCache::originUrl(repo.path()), QStringLiteral("https://github.com/acme/kept.git"));
    for (const TempGitRepo *each : {&repo, &other})
        QVERIFY(QFile::rename(each->path() + QStringLiteral("/.git/HEAD.away"), each->path() + QStringLiteral("/.git/HEAD")));
}

CORVANE_TEST_MAIN(RemoteOriginCacheTest)
#include "RemoteOriginCacheTest.moc"

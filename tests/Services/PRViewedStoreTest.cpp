/*
 * Checks the pull-request review stores. PRViewedStore keeps viewed-file marks in a UserDefaults
 * file under m_dir, keyed by repository, PR number and head commit. Reopening that file shows the
 * marks persist, and a new head commit discards only that PR's older marks. The shared
 * PRReviewSessionStore hands out one in-memory session per repository, number and commit, and
 * discard replaces it with a fresh one. PREditDraft decides whether an edited title or body may be
 * saved and what is sent.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Models/PREditDraft.h"
#include "Platform/UserDefaults.h"
#include "Services/PRViewedStore.h"
#include "ViewModels/PRReviewSession.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// The review stores: viewed marks over a defaults file of the test's own, the in-memory review
// sessions and the edit draft.
class PRViewedStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void marksSurviveAndAnotherCommitDropsTheOld();
    void aMalformedEntryIsSkippedAlone();
    void reviewSessionsPerRepository();
    void editDraft_data();
    void editDraft();

private:
    // Gives each test its own defaults files, so the standard defaults stay untouched.
    QTemporaryDir m_dir;
};

void PRViewedStoreTest::marksSurviveAndAnotherCommitDropsTheOld()
{
    const QString file = m_dir.filePath(QStringLiteral("a.json"));
    const PRViewedKey first{QStringLiteral("/r"), 12, QStringLiteral("c1")};
    // #123 shares the repository and commit with #12, so dropping #12's marks must not match on a
    // number prefix.
    const PRViewedKey other{QStringLiteral("/r"), 123, QStringLiteral("c1")};
    {
        // The first store lives in its own scope, so the second store below starts only from what
        // the first left in the file.
        UserDefaults defaults(file);
        PRViewedStore store(defaults);
        store.setViewed(true, QStringLiteral("b.txt"), first);
        store.setViewed(true, QStringLiteral("a.txt"), first);
        store.setViewed(true, QStringLiteral("x.txt"), other);
        // Marks are kept sorted by file name, not in the order they were set.
        QCOMPARE(defaults.map(PRViewedStore::storageKey)->value(first.storageKey()).toStringList(),
                 (QStringList{"a.txt", "b.txt"}));
    }
    UserDefaults defaults(file);
    PRViewedStore store(defaults);
    QVERIFY(store.isViewed(QStringLiteral("a.txt"), first));
    // A new head commit of #12 drops #12's old marks, never #123's.
    const PRViewedKey moved{QStringLiteral("/r"), 12, QStringLiteral("c2")};
    // Even unmarking a file under the new commit drops the old commit's marks and leaves an empty
    // list under the new key.
    store.setViewed(false, QStringLiteral("z.txt"), moved);
    QVERIFY(!store.isViewed(QStringLiteral("a.txt"), first));
    QVERIFY(store.isViewed(QStringLiteral("x.txt"), other));
    QCOMPARE(defaults.map(PRViewedStore::storageKey)->value(moved.storageKey()).toStringList(), QStringList{});
}

void PRViewedStoreTest::aMalformedEntryIsSkippedAlone()
{
    UserDefaults defaults(m_dir.filePath(QStringLiteral("b.json")));
    // Entry keys have the form repository|number|commit. A string in place of a list is ignored. A
    // list holding a number is skipped as a whole, so its valid b.txt is not taken as viewed
    // either.
    defaults.setValue(PRViewedStore::storageKey,
                      QVariantMap{{"/r|1|c", QVariantList{"a.txt"}}, {"/r|2|c", QStringLiteral("oops")},
                                  {"/r|3|c", QVariantList{"b.txt", 4}}});
    PRViewedStore store(defaults);
    QVERIFY(store.isViewed(QStringLiteral("a.txt"), {QStringLiteral("/r"), 1, QStringLiteral("c")}));
    QVERIFY(!store.isViewed(QStringLiteral("b.txt"), {QStringLiteral("/r"), 3, QStringLiteral("c")}));
}

void PRViewedStoreTest::reviewSessionsPerRepository()
{
    PRReviewSessionStore &store = PRReviewSessionStore::shared();
    PRReviewSession *a = store.session(QStringLiteral("/a"), 7, QStringLiteral("c"));
    // The same repository, number and commit give back the same session object, while another
    // repository with the same number gets its own.
    QCOMPARE(store.session(QStringLiteral("/a"), 7, QStringLiteral("c")), a);
    QVERIFY(store.session(QStringLiteral("/b"), 7, QStringLiteral("c")) != a);
    a->setPending({{QUuid::createUuid(), "f", 1, 1, "RIGHT", "x"}});
    a->setReviewEvent(QStringLiteral("APPROVE"));
    // After discard, the next lookup builds a session with no pending comments and the default
    // COMMENT event.
    store.discard(QStringLiteral("/a"), 7, QStringLiteral("c"));
    PRReviewSession *fresh = store.session(QStringLiteral("/a"), 7, QStringLiteral("c"));
    QVERIFY(fresh->pending().isEmpty());
    QCOMPARE(fresh->reviewEvent(), QStringLiteral("COMMENT"));
    fresh->setReviewBody(QStringLiteral("b"));
    // clear empties the typed body on the live session without replacing it.
    fresh->clear();
    QVERIFY(fresh->reviewBody().isEmpty());
}

// The draft starts from title T and body B. The title is compared and sent trimmed, and the body
// is sent as typed. A blank title is sent as an empty string and blocks saving, even though the
// body changed.
void PRViewedStoreTest::editDraft_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("canSave");
    QTest::addColumn<std::optional<QString>>("sentTitle");
    QTest::addColumn<std::optional<QString>>("sentBody");
    const std::optional<QString> none;
    QTest::newRow("unchanged") << "T" << "B" << false << none << none;
    QTest::newRow("only spaces added to the title") << "  T \n" << "B" << false << none << none;
    QTest::newRow("new title, trimmed") << " New " << "B" << true << std::optional(QStringLiteral("New")) << none;
    QTest::newRow("body kept as typed") << "T" << "B\n" << true << none << std::optional(QStringLiteral("B\n"));
    QTest::newRow("blank title") << "  " << "C" << false << std::optional(QString()) << std::optional(QStringLiteral("C"));
}

void PRViewedStoreTest::editDraft()
{
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(bool, canSave);
    QFETCH(std::optional<QString>, sentTitle);
    QFETCH(std::optional<QString>, sentBody);
    PREditDraft draft(QStringLiteral("T"), QStringLiteral("B"));
    draft.title = title;
    draft.body = body;
    QCOMPARE(draft.canSave(), canSave);
    QCOMPARE(draft.changes().first, sentTitle);
    QCOMPARE(draft.changes().second, sentBody);
}

CORVANE_TEST_MAIN(PRViewedStoreTest)
#include "PRViewedStoreTest.moc"

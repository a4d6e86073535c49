/*
 * These tests cover the pull-request conversation helpers: the PRMergeGates rules that decide
 * whether a direct merge or auto-merge is offered and what blocks them, quoted replies, the diff
 * window around a review comment, timeline row order, review-thread grouping, event sentences, and
 * GitHubService's parsing of a timeline page. Most slots are data-driven, and their _data slots
 * build PRDetail, PRFile and PRTimelineEvent values with the small factories in the anonymous
 * namespace. codeContext_data fills a shared static file list that codeContext then reads, so the
 * two rely on QTest running a data slot before its test slot.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

#include "Models/PRConversation.h"
#include "Services/GitHubService.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// A function-local static lets codeContext_data and codeContext share one list across QTest's data
// and test phases.
QList<PRFile> &files()
{
    static QList<PRFile> list;
    return list;
}

// Only the merge-related fields are set. state is converted from Latin-1 so rows can pass plain
// literals, and merged stays absent unless a row gives it.
PRDetail detailWith(const char *state, std::optional<bool> draft, std::optional<bool> mergeable,
                    std::optional<QString> mergeableState, bool allowAuto, bool autoEnabled,
                    std::optional<bool> merged = std::nullopt)
{
    PRDetail d;
    d.pr.state = QString::fromLatin1(state);
    d.pr.draft = draft;
    d.pr.mergeable = mergeable;
    d.pr.mergeableState = mergeableState;
    d.pr.merged = merged;
    d.pr.autoMergeEnabled = autoEnabled;
    d.allowAutoMerge = allowAuto;
    return d;
}

// kindId lets a reviewed event carry a review id, which timelineRows matches against the threads
// map.
PRTimelineEvent makeEvent(const QString &id, PRTimelineEvent::Type type, qint64 kindId = 0)
{
    PRTimelineEvent e;
    e.id = id;
    e.kind.type = type;
    e.kind.id = kindId;
    return e;
}

// The root comment takes the thread's id, so row ids such as t-8 can be predicted from the
// argument.
PRReviewThread makeThread(qint64 id)
{
    PRReviewThread t;
    t.id = id;
    t.rootComment.id = id;
    return t;
}

// Row ids alone are enough to check both the order and which rows exist.
QStringList rowIds(const QList<PRConversation::Row> &rows)
{
    QStringList ids;
    for (const auto &row : rows)
        ids.append(row.id);
    return ids;
}

} // namespace

class PRConversationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mergeGates_data();
    void mergeGates();
    void blockReasonsAndRemedies();
    void quotedReply_data();
    void quotedReply();
    void codeContext_data();
    void codeContext();
    void timelineRows();
    void threadsGroupByReview();
    void eventTexts_data();
    void eventTexts();
    void timelineParse();
};

void PRConversationTest::mergeGates_data()
{
    QTest::addColumn<PRDetail>("detail");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("canMerge");
    QTest::addColumn<bool>("offerAuto");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("reason");

    // An empty error string means no merge error; mergeGates turns it into nullopt.
    const QString none;
    // Even a clean state expects the generic reason text, because blockReason has no specific
    // message for clean.
    QTest::newRow("clean") << detailWith("open", false, true, QStringLiteral("clean"), false, false) << none << true
                           << false << true << "Squash and Merge" << "clean"
                           << "This pull request cannot be merged right now.";
    // A failing-CI unstable state still allows a direct merge; an absent draft flag and upper-case
    // OPEN are treated as an open, non-draft pull request.
    QTest::newRow("unstable still merges") << detailWith("OPEN", std::nullopt, true, QStringLiteral("unstable"), true, false)
                                           << none << true << false << true << "Squash and Merge" << "unstable"
                                           << "CI checks are failing.";
    // With mergeability and state unknown, the key becomes unknown and auto-merge is offered
    // instead of a direct merge, so the button title changes.
    QTest::newRow("mergeability unknown: auto-merge offered")
        << detailWith("open", false, std::nullopt, std::nullopt, true, false) << none << false << true << true
        << "Enable auto-merge (squash)" << "unknown" << "This pull request cannot be merged right now.";
    QTest::newRow("behind, auto allowed") << detailWith("open", false, true, QStringLiteral("behind"), true, false) << none
                                          << false << true << true << "Enable auto-merge (squash)" << "behind"
                                          << "This branch is behind the base branch.";
    // BLOCKED in capitals still gives the lower-case key blocked; with auto-merge disallowed,
    // nothing can be pressed.
    QTest::newRow("blocked, auto not allowed") << detailWith("open", false, true, QStringLiteral("BLOCKED"), false, false)
                                               << none << false << false << false << "Squash and Merge" << "blocked"
                                               << "Merge is blocked by branch protection rules.";
    // Conflicts with mergeable false never offer auto-merge, even though the repository allows it.
    QTest::newRow("dirty never offers auto") << detailWith("open", false, false, QStringLiteral("Dirty"), true, false)
                                             << none << false << false << false << "Squash and Merge" << "dirty"
                                             << "This branch has merge conflicts with the base branch.";
    QTest::newRow("draft") << detailWith("open", true, true, QStringLiteral("draft"), true, false) << none << false << false
                           << false << "Squash and Merge" << "draft" << "This pull request is still a draft.";
    // Auto-merge that is already on is not offered again and the button is inactive, yet canMerge
    // stays true and the title reports the enabled state.
    QTest::newRow("auto-merge already on") << detailWith("open", false, true, QStringLiteral("clean"), true, true) << none
                                           << true << false << false << "Auto-merge enabled" << "clean"
                                           << "This pull request cannot be merged right now.";
    // Any merge error forces canMerge false, and its text becomes the reason.
    QTest::newRow("failed merge blocks, its text is the reason")
        << detailWith("open", false, true, std::nullopt, true, false) << "Merge failed" << false << false << false
        << "Squash and Merge" << "unknown" << "Merge failed";
    // This particular error text overrides a clean state and is mapped to the dirty key and its
    // conflict message.
    QTest::newRow("not mergeable failure reads as conflicts")
        << detailWith("open", false, true, QStringLiteral("clean"), true, false) << "Pull Request is Not Mergeable"
        << false << false << false << "Squash and Merge" << "dirty"
        << "This branch has merge conflicts with the base branch.";
    // A closed, unmerged pull request allows nothing, though the key still reflects the clean
    // mergeable state.
    QTest::newRow("closed") << detailWith("closed", false, true, QStringLiteral("clean"), true, false, false) << none
                            << false << false << false << "Squash and Merge" << "clean"
                            << "This pull request cannot be merged right now.";
}

void PRConversationTest::mergeGates()
{
    QFETCH(PRDetail, detail);
    QFETCH(QString, error);
    // This converts the table's empty string into the absent error the gates expect.
    const std::optional<QString> mergeError = error.isEmpty() ? std::nullopt : std::optional(error);
    const PRMergeGates::Input in{detail, mergeError};
    QTEST(PRMergeGates::canMerge(in), "canMerge");
    QTEST(PRMergeGates::shouldOfferAutoMerge(in), "offerAuto");
    QTEST(PRMergeGates::mergeButtonActive(in), "active");
    QTEST(PRMergeGates::mergeButtonTitle(in, MergeStrategy::squash), "title");
    const QString key = PRMergeGates::blockStateKey(in);
    QTEST(key, "key");
    // blockReason is fed the key computed above, so this row checks the state-to-key step and the
    // key-to-text step together.
    QTEST(PRMergeGates::blockReason(key, mergeError), "reason");
}

void PRConversationTest::blockReasonsAndRemedies()
{
    using R = PRMergeGates::Remedy;
    QCOMPARE(PRMergeGates::remedyFor(QStringLiteral("dirty")), R::resolveConflicts);
    QCOMPARE(PRMergeGates::remedyFor(QStringLiteral("behind")), R::updateBranch);
    QCOMPARE(PRMergeGates::remedyFor(QStringLiteral("unstable")), R::viewChecks);
    // remedyFor matches exactly: Dirty with a capital gives none, and blocked has no remedy at
    // all.
    QCOMPARE(PRMergeGates::remedyFor(QStringLiteral("Dirty")), R::none);
    QCOMPARE(PRMergeGates::remedyFor(QStringLiteral("blocked")), R::none);
    // With no base branch name, the label falls back to main.
    QCOMPARE(PRMergeGates::remedyLabel(R::updateBranch, std::nullopt), QStringLiteral("Update branch from main"));
    QCOMPARE(PRMergeGates::remedyLabel(R::updateBranch, QStringLiteral("develop")),
             QStringLiteral("Update branch from develop"));
    // blockReason also matches exactly, so Dirty falls through to the generic text; it is
    // blockStateKey that lowers the case.
    QCOMPARE(PRMergeGates::blockReason(QStringLiteral("Dirty"), std::nullopt),
             QStringLiteral("This pull request cannot be merged right now."));
    QCOMPARE(PRMergeGates::confirmMessage(42, MergeStrategy::squash),
             QStringLiteral("Are you sure you want to merge #42 using squash and merge?"));
}

void PRConversationTest::quotedReply_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("expected");
    // Each line gets a > prefix, a blank line becomes a bare >, and the reply ends with a blank
    // line and then an @mention followed by a space.
    QTest::newRow("two paragraphs") << "First.\n\nSecond." << "ann" << "> First.\n>\n> Second.\n\n@ann ";
    // Trailing breaks, including CR LF, are dropped before quoting, so no empty quote lines are
    // left at the end.
    QTest::newRow("trailing breaks leave no empty quotes") << "Line\n\n\r\n" << "bo" << "> Line\n\n@bo ";
    // A body made only of breaks, here including U+2028, quotes nothing and leaves just the
    // mention.
    QTest::newRow("only breaks") << "\n\r\n\u2028" << "cy" << "@cy ";
    // A line of spaces is quoted with its spaces kept, unlike the trailing breaks above.
    QTest::newRow("leading spaces stay, a line of spaces is quoted")
        << "  indented\n   " << "dee" << ">   indented\n>    \n\n@dee ";
    // An empty login still yields the @ and the space.
    QTest::newRow("empty login") << "x" << "" << "> x\n\n@ ";
}

void PRConversationTest::quotedReply()
{
    QFETCH(QString, body);
    QFETCH(QString, login);
    QTEST(PRConversation::quotedReply(body, login), "expected");
}

void PRConversationTest::codeContext_data()
{
    const QString patch = QStringLiteral("@@ -1,4 +10,6 @@ fn\n a\n-b\n+c\n+d\n e\n@@ -20,2 +30,3 @@\n x\n+y\n z");
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("middle of the first hunk: deleted lines in the window stay")
        << "f.c" << qint64(11) << QStringList{QStringLiteral(" a"), QStringLiteral("-b"), QStringLiteral("+c"),
                                              QStringLiteral("+d"), QStringLiteral(" e")};
    QTest::newRow("first line: window shifts down, header dropped")
        << "f.c" << qint64(10) << QStringList{QStringLiteral(" a"), QStringLiteral("-b"), QStringLiteral("+c"),
                                              QStringLiteral("+d")};
    QTest::newRow("second hunk") << "f.c" << qint64(31)
                                 << QStringList{QStringLiteral(" x"), QStringLiteral("+y"),
                                                QStringLiteral(" z")};
    QTest::newRow("line past the patch") << "f.c" << qint64(99) << QStringList{};
    // g.c is in the list but has no patch.
    QTest::newRow("another file") << "g.c" << qint64(11) << QStringList{};
    // -1 is this table's marker for no line; codeContext turns it into nullopt.
    QTest::newRow("no line") << "f.c" << qint64(-1) << QStringList{};

    // The list is cleared first because the static outlives each run of this data slot.
    files().clear();
    PRFile f;
    f.filename = QStringLiteral("f.c");
    f.patch = patch;
    files().append(f);
    PRFile g;
    g.filename = QStringLiteral("g.c");
    files().append(g);
}

void PRConversationTest::codeContext()
{
    QFETCH(QString, path);
    QFETCH(qint64, line);
    QTEST(PRConversation::extractCodeContext(path, line < 0 ? std::nullopt : std::optional(line), files()), "expected");
}

void PRConversationTest::timelineRows()
{
    using T = PRTimelineEvent::Type;
    const QList<PRTimelineEvent> events{makeEvent(QStringLiteral("1"), T::comment, 1), makeEvent(QStringLiteral("2"), T::reviewed, 50),
                                        makeEvent(QStringLiteral("committed-2"), T::commit)};
    QMap<qint64, QList<PRReviewThread>> byReview;
    byReview[50] = {makeThread(7)};            // shown under its review event
    byReview[60] = {makeThread(8), makeThread(9)}; // no event: rows of their own
    // The third argument holds threads with no review.
    const auto rows = PRConversation::timelineRows(events, byReview, {makeThread(1)});
    // Events come first as e-<id> in their given order. Thread 7 gets no row of its own because
    // its review event 2 is present, while review 60 has no event, so threads 8 and 9 follow as t-
    // rows, and the review-less thread comes last.
    QCOMPARE(rowIds(rows), (QStringList{QStringLiteral("e-1"), QStringLiteral("e-2"), QStringLiteral("e-committed-2"),
                                        QStringLiteral("t-8"), QStringLiteral("t-9"), QStringLiteral("t-1")}));
    // Empty inputs give no rows.
    QVERIFY(PRConversation::timelineRows({}, {}, {}).isEmpty());
}

void PRConversationTest::threadsGroupByReview()
{
    // Every comment is on the same path, and the minute argument sets the creation order.
    const auto comment = [](qint64 id, std::optional<qint64> review, std::optional<qint64> parent, int minute) {
        PRReviewComment c;
        c.id = id;
        c.pullRequestReviewId = review;
        c.inReplyToId = parent;
        c.path = QStringLiteral("a");
        c.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, minute), Qt::UTC);
        return c;
    };
    QHash<qint64, PRReviewThread::ResolveState> states;
    // The resolve state is keyed by root comment id 1 and gives the GraphQL id T1 with resolved
    // set.
    states.insert(1, {QStringLiteral("T1"), true, false});
    // Comment 2 replies to 1 while naming review 11, yet it joins its root's thread under review
    // 10; comment 3 has no review, so it is expected among the orphans.
    const auto groups =
        PRConversation::groupThreads({comment(1, 10, {}, 0), comment(2, 11, 1, 1), comment(3, {}, {}, 2)}, states);
    // all counts threads, not comments: comment 1 with its reply, plus comment 3.
    QCOMPARE(groups.all.size(), 2);
    QCOMPARE(groups.byReview.value(10).size(), 1);
    QCOMPARE(groups.byReview.value(10).first().replies.size(), 1);
    QVERIFY(groups.byReview.value(10).first().isResolved);
    QCOMPARE(groups.byReview.value(10).first().graphQLThreadId, std::optional(QStringLiteral("T1")));
    QCOMPARE(groups.orphans.size(), 1);
    QCOMPARE(groups.orphans.first().id, 3);
}

void PRConversationTest::eventTexts_data()
{
    using T = PRTimelineEvent::Type;
    QTest::addColumn<PRTimelineEvent>("event");
    QTest::addColumn<QString>("text");
    // A label event reads as a removal unless added is set, and a missing actor reads as Someone.
    auto label = makeEvent(QStringLiteral("l"), T::label);
    label.kind.name = QStringLiteral("docs");
    QTest::newRow("label removed, no actor") << label << "Someone removed the docs label";
    auto added = label;
    added.kind.added = true;
    added.kind.actor = QStringLiteral("ann");
    QTest::newRow("label added") << added << "ann added the docs label";
    auto renamed = makeEvent(QStringLiteral("r"), T::renamed);
    renamed.kind.actor = QStringLiteral("bo");
    renamed.kind.from = QStringLiteral("Old");
    renamed.kind.to = QStringLiteral("New");
    // The old and new titles are both quoted in the sentence.
    QTest::newRow("renamed") << renamed << "bo renamed this from \"Old\" to \"New\"";
    auto requested = makeEvent(QStringLiteral("q"), T::reviewRequested);
    requested.kind.name = QStringLiteral("core-team");
    // The requested reviewer's name is taken from kind.name.
    QTest::newRow("review requested") << requested << "Someone requested a review from core-team";
    QTest::newRow("merged") << makeEvent(QStringLiteral("m"), T::merged) << "Someone merged this pull request";
    QTest::newRow("force pushed") << makeEvent(QStringLiteral("f"), T::forcePushed) << "Someone force-pushed";
}

void PRConversationTest::eventTexts()
{
    QFETCH(PRTimelineEvent, event);
    QTEST(PRConversation::eventText(event), "text");
    // These reviewPhrase checks do not depend on the row and repeat for each row. Upper-case
    // APPROVED maps to its own phrase, while commented maps to plain reviewed.
    QCOMPARE(PRConversation::reviewPhrase(QStringLiteral("APPROVED")), QStringLiteral("approved these changes"));
    QCOMPARE(PRConversation::reviewPhrase(QStringLiteral("commented")), QStringLiteral("reviewed"));
}

void PRConversationTest::timelineParse()
{
    const QByteArray page = R"([
      {"event":"committed","sha":"abc1234def","message":"Subject\n\nLong text","author":{"name":"Ann","date":"2026-01-02T03:04:05Z"}},
      {"event":"mentioned","id":5},
      {"event":"committed","sha":"ff","message":"No author"},
      {"event":"commented","id":11,"body":"hi","user":{"login":"bot1","type":"Bot"},"created_at":"2026-01-02T03:04:05Z","html_url":"https://x/c11"},
      {"event":"reviewed","id":12,"state":"approved","body":"","submitted_at":"2026-01-02T03:04:05Z","user":{"login":"rev"}},
      {"event":"review_requested","id":13,"requested_team":{"name":"core"},"actor":{"login":"ann"}},
      {"event":"unlabeled","id":14,"label":{"color":"fff"}},
      {"event":"renamed","id":15,"rename":{"from":"a"}},
      {"event":"labeled","id":16,"label":{"name":"bug"}},
      {"event":"closed","id":17,"created_at":"nonsense"},
      {"id":18}
    ])";
    // 100 is the starting position: the first element becomes committed-100, and the commit at
    // index 2 becomes committed-102.
    const auto events = GitHubService::parsePRTimeline(QJsonDocument::fromJson(page).array(), 100);
    // The mentioned event, the unlabeled event whose label has no name, the rename without a to,
    // and the element with no event kind are all expected to be missing from the ids.
    QStringList ids;
    for (const auto &e : events)
        ids.append(e.id);
    // Elements left out still count for the positions of later ones.
    QCOMPARE(ids, (QStringList{QStringLiteral("committed-100"), QStringLiteral("committed-102"), QStringLiteral("11"),
                               QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("16"), QStringLiteral("17")}));
    // Only the subject line of the commit message is kept.
    QCOMPARE(events[0].kind.message, QStringLiteral("Subject"));
    QCOMPARE(events[0].kind.authorName, QStringLiteral("Ann"));
    QVERIFY(events[0].sortDate.has_value());
    // Commits carry no web link.
    QVERIFY(!events[0].htmlUrl);
    QCOMPARE(events[1].kind.authorName, QString());
    // A commit without an author has an empty author name and no sort date.
    QVERIFY(!events[1].sortDate);
    // A user type of Bot sets isBot.
    QVERIFY(events[2].kind.isBot);
    QCOMPARE(events[2].htmlUrl, std::optional(QStringLiteral("https://x/c11")));
    QCOMPARE(events[3].kind.state, QStringLiteral("approved"));
    // An empty review body becomes absent rather than an empty string.
    QVERIFY(!events[3].kind.reviewBody);
    QCOMPARE(events[4].kind.name, QStringLiteral("core"));
    // labeled sets added; unlabeled would leave it unset.
    QVERIFY(events[5].kind.added);
    // An unparseable created_at leaves no sort date but keeps the event and its type.
    QVERIFY(!events[6].sortDate);
    QCOMPARE(events[6].kind.type, PRTimelineEvent::Type::closed);
}

CORVANE_TEST_MAIN(PRConversationTest)
#include "PRConversationTest.moc"

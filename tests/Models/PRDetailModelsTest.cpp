/*
 * These data-driven tests check the hosted-Git records: hex colour parsing, JSON round trips for
 * users and pull-request headers, notification decoding and web links, list decoding in which one
 * bad element fails the whole list, check-run states, merge strategies, review-thread building and
 * the fallback timeline. Rows hold raw JSON text, and most assert only whether decoding succeeds
 * plus the few fields the case is about. Objects are built through the json helper; comments for
 * thread building come from reviewComment.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "Models/GitHubModels.h"
#include "Models/PRDetailModels.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Malformed text yields an empty object from Qt's parser, so a broken literal shows up as a
// decoding failure rather than a crash.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Only id, parent, path and creation time are set, and these are the fields the thread tests vary.
PRReviewComment reviewComment(qint64 id, std::optional<qint64> parent, const QString &created)
{
    PRReviewComment comment;
    comment.id = id;
    comment.inReplyToId = parent;
    comment.path = QStringLiteral("a.txt");
    comment.createdAt = QDateTime::fromString(created, Qt::ISODate);
    return comment;
}

QList<qint64> idsOf(const QList<PRReviewComment> &comments)
{
    QList<qint64> ids;
    for (const auto &comment : comments)
        ids.append(comment.id);
    return ids;
}

} // namespace

// The hosted-Git records: strict and lenient decoding, colours, threads, hunks and the
// fallback timeline.
class PRDetailModelsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void colorFromHex_data();
    void colorFromHex();
    void userRoundTrip();
    void notificationDecoding_data();
    void notificationDecoding();
    void notificationEquality();
    void detailHeader_data();
    void detailHeader();
    void headerEncodingKeepsBranches();
    void detailRecords_data();
    void detailRecords();
    void checkStates();
    void mergeStrategies();
    void buildThreads();
    void resolveStateAndDisplayLine();
    void hunkLines_data();
    void hunkLines();
    void fallbackTimeline();
};

void PRDetailModelsTest::colorFromHex_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QColor>("colour");
    // The leading # is optional.
    QTest::newRow("#rrggbb") << "#d73a4a" << QColor(215, 58, 74);
    // Three digits expand each digit to a pair, so fff is white.
    QTest::newRow("rgb") << "fff" << QColor(255, 255, 255);
    // Eight digits put alpha first, so 80 gives alpha 128.
    QTest::newRow("aarrggbb") << "80ff0000" << QColor(255, 0, 0, 128);
    // Empty input, a lone #, non-hex text and other lengths all give opaque black.
    QTest::newRow("empty") << "" << QColor(0, 0, 0);
    QTest::newRow("lone #") << "#" << QColor(0, 0, 0);
    QTest::newRow("six non-digits") << "zzzzzz" << QColor(0, 0, 0);
    // Digits are kept up to the first non-hex character, so 12345g reads as 012345.
    QTest::newRow("digits up to the first non-digit") << "12345g" << QColor(0x01, 0x23, 0x45);
    // The 0x prefix counts toward the eight-character length, so the value is read alpha-first and
    // the expected alpha is 0.
    QTest::newRow("0x prefix counts as length") << "0xffffff" << QColor(0xff, 0xff, 0xff, 0x00);
    QTest::newRow("other length") << "12345" << QColor(0, 0, 0);
}

void PRDetailModelsTest::colorFromHex()
{
    QFETCH(QString, hex);
    QFETCH(QColor, colour);
    QCOMPARE(corvane::colorFromHex(hex), colour);
}

void PRDetailModelsTest::userRoundTrip()
{
    const auto user = GitHubUser::fromJson(json(R"({"login":"octo","name":null})"));
    // A null name decodes as absent, and absent fields are left out of toJson rather than written
    // as null.
    QVERIFY(user && !user->name && !user->bio && !user->avatarUrl);
    QCOMPARE(user->toJson(), json(R"({"login":"octo"})"));
    const auto full = GitHubUser::fromJson(json(R"({"login":"o","name":"N","bio":"B","avatar_url":"u"})"));
    // Decoding what toJson wrote gives back an equal user with every field filled.
    QCOMPARE(GitHubUser::fromJson(full->toJson()).value(), *full);
    // A non-string login makes the whole decode fail.
    QVERIFY(!GitHubUser::fromJson(json(R"({"login":3})")));
}

void PRDetailModelsTest::notificationDecoding_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("subject");
    QTest::addColumn<std::optional<qint64>>("number");
    QTest::addColumn<QString>("page"); // below the web root
    QTest::addColumn<bool>("dated");
    using R = GitHubNotificationReason;
    using S = GitHubNotificationSubjectType;
    const auto none = std::optional<qint64>();
    // number() comes from the last path segment of the subject URL, and pulls becomes pull in the
    // web page path.
    QTest::newRow("pull request")
        << QByteArray(R"({"id":"1","unread":true,"reason":"review_requested","updated_at":"2024-05-01T10:00:00Z",
            "subject":{"title":"T","type":"PullRequest","url":"https://api/repos/a/b/pulls/42"},"repository":{"full_name":"a/b"}})")
        << true << int(R::reviewRequested) << int(S::pullRequest) << std::optional<qint64>(42) << "a/b/pull/42" << true;
    // A trailing slash in the URL is ignored; with no updated_at the notification is undated.
    QTest::newRow("issue with a trailing slash")
        << QByteArray(R"({"id":"2","reason":"mention","subject":{"type":"Issue","url":"https://api/x/issues/12/"},"repository":{"full_name":"a/b"}})")
        << true << int(R::mention) << int(S::issue) << std::optional<qint64>(12) << "a/b/issues/12" << false;
    // An unknown reason maps to other; a release still yields a number, but its link is the
    // repository page.
    QTest::newRow("release links to the repository")
        << QByteArray(R"({"id":"3","reason":"new_reason","subject":{"type":"Release","url":"https://api/x/releases/77"},"repository":{"full_name":"a/b"}})")
        << true << int(R::other) << int(S::release) << std::optional<qint64>(77) << "a/b" << false;
    // A null subject URL gives no number, and the fractional-second timestamp is expected to leave
    // the notification undated without failing the decode.
    QTest::newRow("no subject address; fractional time")
        << QByteArray(R"({"id":"4","updated_at":"2024-05-01T10:00:00.5Z","subject":{"type":"Wiki","url":null},"repository":{"full_name":"a/b"}})")
        << true << int(R::other) << int(S::other) << none << "a/b" << false;
    // An empty repository object links to the web root itself.
    QTest::newRow("empty repository: the web root") << QByteArray(R"({"id":"5","subject":{"type":"Commit"},"repository":{}})")
                                                  << true << int(R::other) << int(S::commit) << none << "" << false;
    // The id must be a string, and subject and repository must both be objects; otherwise the
    // whole notification is rejected.
    QTest::newRow("no id") << QByteArray(R"({"subject":{},"repository":{}})") << false << 0 << 0 << none << "" << false;
    QTest::newRow("numeric id") << QByteArray(R"({"id":5,"subject":{},"repository":{}})") << false << 0 << 0 << none << "" << false;
    QTest::newRow("no repository") << QByteArray(R"({"id":"6","subject":{}})") << false << 0 << 0 << none << "" << false;
    QTest::newRow("null subject") << QByteArray(R"({"id":"7","subject":null,"repository":{}})") << false << 0 << 0 << none << "" << false;
}

void PRDetailModelsTest::notificationDecoding()
{
    QFETCH(QByteArray, object);
    QFETCH(bool, decodes);
    QFETCH(int, reason);
    QFETCH(int, subject);
    QFETCH(std::optional<qint64>, number);
    QFETCH(QString, page);
    QFETCH(bool, dated);
    const auto notification = GitHubNotification::fromJson(QJsonDocument::fromJson(object).object());
    QCOMPARE(notification.has_value(), decodes);
    if (!decodes)
        return;
    QCOMPARE(int(notification->reason), reason);
    QCOMPARE(int(notification->subjectType), subject);
    QCOMPARE(notification->number(), number);
    // The expected link is each row's page appended to the same root.
    QCOMPARE(notification->htmlURL(QUrl(QStringLiteral("https://github.com/"))),
             std::optional(QUrl(QStringLiteral("https://github.com/") + page)));
    QCOMPARE(notification->updatedAt.has_value(), dated);
}

void PRDetailModelsTest::notificationEquality()
{
    const char *base = R"({"id":"1","unread":true,"reason":"mention","updated_at":"2024-05-01T10:00:00Z",
                          "subject":{"title":"A"},"repository":{}})";
    // value() assumes decoding succeeded, which base is built to do.
    const auto a = GitHubNotification::fromJson(json(base)).value();
    GitHubNotification b = a;
    b.title = QStringLiteral("B");
    b.reason = GitHubNotificationReason::comment;
    // Equality ignores title and reason, yet the next change to unread breaks it.
    QCOMPARE(a, b);
    b.unread = false;
    QVERIFY(!(a == b));
    // Team mentions share the mention icon.
    QCOMPARE(icon(GitHubNotificationReason::teamMention), icon(GitHubNotificationReason::mention));
    // Raw reason lookup matches case exactly.
    QCOMPARE(notificationReasonFromRaw(QStringLiteral("Mention")), std::nullopt);
}

void PRDetailModelsTest::detailHeader_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<bool>("autoMerge");
    QTest::addColumn<std::optional<QString>>("head");
    QTest::addColumn<std::optional<QString>>("sha");
    QTest::addColumn<int>("labels");
    const auto text = [](const char *t) { return std::optional<QString>(QString::fromUtf8(t)); };
    const std::optional<QString> none;
    QTest::newRow("full") << QByteArray(R"({"number":1,"title":"T","state":"open","auto_merge":{"x":1},
        "head":{"ref":"feat","sha":"abc"},"base":{"ref":"main"},"labels":[{"name":"bug","color":"d73a4a"}]})")
                          << true << true << text("feat") << text("abc") << 1;
    // auto_merge counts as enabled whenever it is present and not null, even when it is false.
    QTest::newRow("auto_merge false still counts") << QByteArray(R"({"number":1,"title":"T","state":"open","auto_merge":false})")
                                                   << true << true << none << none << 0;
    QTest::newRow("auto_merge null") << QByteArray(R"({"number":1,"title":"T","state":"open","auto_merge":null})")
                                     << true << false << none << none << 0;
    // head may be a plain string naming the ref, and then there is no sha.
    QTest::newRow("head as text") << QByteArray(R"({"number":1,"title":"T","state":"open","head":"feat"})")
                                  << true << false << text("feat") << none << 0;
    // A head object without ref gives neither ref nor sha.
    QTest::newRow("head without ref") << QByteArray(R"({"number":1,"title":"T","state":"open","head":{"sha":"abc"}})")
                                      << true << false << none << none << 0;
    // One label without a colour empties the whole label list instead of failing the header.
    QTest::newRow("label without colour empties the labels")
        << QByteArray(R"({"number":1,"title":"T","state":"open","labels":[{"name":"a","color":"fff"},{"name":"b"}]})")
        << true << false << none << none << 0;
    // A bad updated_at, a user without login or a missing state rejects the header outright.
    QTest::newRow("updated_at not ISO fails") << QByteArray(R"({"number":1,"title":"T","state":"open","updated_at":"yesterday"})")
                                              << false << false << none << none << 0;
    QTest::newRow("user without login fails") << QByteArray(R"({"number":1,"title":"T","state":"open","user":{"id":3}})")
                                              << false << false << none << none << 0;
    QTest::newRow("missing state fails") << QByteArray(R"({"number":1,"title":"T"})") << false << false << none << none << 0;
}

void PRDetailModelsTest::detailHeader()
{
    QFETCH(QByteArray, object);
    QFETCH(bool, decodes);
    QFETCH(bool, autoMerge);
    QFETCH(std::optional<QString>, head);
    QFETCH(std::optional<QString>, sha);
    QFETCH(int, labels);
    const auto info = PRDetailInfo::fromJson(QJsonDocument::fromJson(object).object());
    QCOMPARE(info.has_value(), decodes);
    if (!decodes)
        return;
    QCOMPARE(info->autoMergeEnabled, autoMerge);
    QCOMPARE(info->headRefName, head);
    QCOMPARE(info->headSha, sha);
    QCOMPARE(info->labels.size(), labels);
    QCOMPARE(info->draft, std::nullopt); // absent, not false
}

void PRDetailModelsTest::headerEncodingKeepsBranches()
{
    const auto info = PRDetailInfo::fromJson(json(R"({"number":4,"title":"T","body":null,"state":"open","draft":true,
        "auto_merge":{},"head":{"ref":"feat","sha":"abc"},"base":{"ref":"main"},"user":{"login":"o"},
        "created_at":"2024-05-01T10:00:00Z","labels":[{"name":"bug","color":"fff"}]})"));
    QVERIFY(info);
    // A null body decodes as absent.
    QVERIFY(!info->body);
    const auto again = PRDetailInfo::fromJson(info->toJson());
    QVERIFY(again);
    QCOMPARE(again->headRefName, info->headRefName);
    QCOMPARE(again->baseRefName, info->baseRefName);
    // toJson keeps the branch names but not the head sha or the auto-merge object, so the second
    // decode has neither.
    QCOMPARE(again->headSha, std::nullopt);
    QVERIFY(!again->autoMergeEnabled);
    // draft survives the round trip as an explicit true.
    QCOMPARE(again->draft, std::optional(true));
    QCOMPARE(again->createdAt, info->createdAt);
    QCOMPARE(again->labels, info->labels);
    QCOMPARE(again->user, info->user);
}

void PRDetailModelsTest::detailRecords_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("decodes");
    // The second element has no path, and that one element fails the whole list.
    QTest::newRow("review comment without path fails the list")
        << "reviewComment" << QByteArray(R"([{"id":1,"body":"b","path":"a","created_at":"2024-05-01T10:00:00Z"},
                                            {"id":2,"body":"b","created_at":"2024-05-01T10:00:00Z"}])") << false;
    QTest::newRow("review comments") << "reviewComment"
                                     << QByteArray(R"([{"id":1,"body":"b","path":"a","created_at":"2024-05-01T10:00:00Z",
                                                      "in_reply_to_id":null,"original_line":12}])") << true;
    // An author object must have a name, but the author itself may be missing, as the next row
    // shows.
    QTest::newRow("commit author without name fails") << "commit" << QByteArray(R"([{"sha":"a","commit":{"message":"m","author":{"date":"2024-05-01T10:00:00Z"}}}])") << false;
    QTest::newRow("commit without author") << "commit" << QByteArray(R"([{"sha":"a","commit":{"message":"m"}}])") << true;
    // A null user is accepted, while a user object without a login fails.
    QTest::newRow("comment with null user") << "comment" << QByteArray(R"([{"id":1,"user":null,"body":"b","created_at":"2024-05-01T10:00:00Z"}])") << true;
    QTest::newRow("comment user without login fails") << "comment" << QByteArray(R"([{"id":1,"user":{},"body":"b","created_at":"2024-05-01T10:00:00Z"}])") << false;
    QTest::newRow("review with a bad submitted_at fails") << "review" << QByteArray(R"([{"id":1,"state":"APPROVED","submitted_at":"soon"}])") << false;
    QTest::newRow("files") << "file" << QByteArray(R"([{"filename":"a","status":"added","additions":1,"deletions":0,"changes":1}])") << true;
    // Counts given as text fail the list.
    QTest::newRow("file with text counts fails") << "file" << QByteArray(R"([{"filename":"a","status":"added","additions":"1","deletions":0,"changes":1}])") << false;
}

void PRDetailModelsTest::detailRecords()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, list);
    QFETCH(bool, decodes);
    // The array is wrapped in a QJsonValue because decodeList takes a value.
    const QJsonValue value = QJsonDocument::fromJson(list).array();
    bool decoded = false;
    // A record name that matches none of these branches leaves decoded false.
    if (record == QLatin1String("reviewComment"))
        decoded = decodeList<PRReviewComment>(value).has_value();
    else if (record == QLatin1String("commit"))
        decoded = decodeList<PRCommit>(value).has_value();
    else if (record == QLatin1String("comment"))
        decoded = decodeList<PRComment>(value).has_value();
    else if (record == QLatin1String("review"))
        decoded = decodeList<PRReview>(value).has_value();
    else if (record == QLatin1String("file"))
        decoded = decodeList<PRFile>(value).has_value();
    QCOMPARE(decoded, decodes);
}

void PRDetailModelsTest::checkStates()
{
    const auto runs = CheckRunsResponse::fromJson(json(R"({"check_runs":[{"id":1,"name":"a","status":"queued"},
        {"id":2,"name":"b","status":"completed","conclusion":"Success"},{"id":3,"name":"c","status":"completed","conclusion":"failure"}]})"));
    QVERIFY(runs && runs->checkRuns.size() == 3);
    const auto &c = runs->checkRuns;
    // A queued run counts as running and as neither passing nor failing.
    QVERIFY(c[0].isRunning() && !c[0].isPassing() && !c[0].isFailing());
    QVERIFY(!c[1].isPassing()); // letter case counts
    QVERIFY(c[2].isFailing());
    // b differs from a only in the patch.
    PRFile a{std::nullopt, "f", "modified", 1, 1, 2, QStringLiteral("p1")}, b = a;
    b.patch = QStringLiteral("p2");
    // The files compare unequal but share id(), so id() does not depend on the patch.
    QVERIFY(!(a == b) && a.id() == b.id());
}

void PRDetailModelsTest::mergeStrategies()
{
    // The listed order is merge, squash, rebase.
    QCOMPARE(allMergeStrategies(), (QList<MergeStrategy>{MergeStrategy::merge, MergeStrategy::squash, MergeStrategy::rebase}));
    QCOMPARE(displayName(MergeStrategy::squash), QStringLiteral("Squash and Merge"));
    QCOMPARE(mergeStrategyFromRaw(QStringLiteral("rebase")), std::optional(MergeStrategy::rebase));
    // An unknown raw strategy gives nullopt instead of a default.
    QCOMPARE(mergeStrategyFromRaw(QStringLiteral("fast-forward")), std::nullopt);
}

void PRDetailModelsTest::buildThreads()
{
    // No comments give no threads.
    QVERIFY(PRReviewThread::buildThreads({}).isEmpty());
    // A; B answers A; C answers B; D answers a missing comment; E and F answer A, newest first;
    // G is a root with A's time.
    const QList<PRReviewComment> comments{
        reviewComment(1, std::nullopt, "2024-05-01T10:00:00Z"), reviewComment(2, 1, "2024-05-01T10:05:00Z"),
        reviewComment(3, 2, "2024-05-01T10:06:00Z"),            reviewComment(4, 99, "2024-05-01T09:00:00Z"),
        reviewComment(6, 1, "2024-05-01T10:09:00Z"),            reviewComment(5, 1, "2024-05-01T10:01:00Z"),
        reviewComment(7, std::nullopt, "2024-05-01T10:00:00Z")};
    const auto threads = PRReviewThread::buildThreads(comments);
    QList<qint64> roots;
    for (const auto &thread : threads)
        roots.append(thread.id);
    // Roots are ordered by time. D is earliest and stands alone because its parent is missing; A
    // and G tie, with A first; C becomes its own root because it answers B, which is a reply and
    // not a root.
    QCOMPARE(roots, (QList<qint64>{4, 1, 7, 3}));
    // Replies are sorted oldest first, not in input order, so 5 comes before 2 and 6.
    QCOMPARE(idsOf(threads[1].replies), (QList<qint64>{5, 2, 6}));
    QVERIFY(threads[3].replies.isEmpty());
    // allComments puts the root first and then its replies.
    QCOMPARE(idsOf(threads[1].allComments()), (QList<qint64>{1, 5, 2, 6}));
    int total = 0;
    for (const auto &thread : threads)
        total += int(thread.allComments().size());
    // Every comment lands in exactly one thread.
    QCOMPARE(total, int(comments.size()));
}

void PRDetailModelsTest::resolveStateAndDisplayLine()
{
    PRReviewComment root = reviewComment(10, std::nullopt, "2024-05-01T10:00:00Z");
    root.originalLine = 12;
    const PRReviewThread thread = PRReviewThread::buildThreads({root}).first();
    QVERIFY(!thread.graphQLThreadId && !thread.isResolved && !thread.isOutdated);
    // With no current line, displayLine falls back to originalLine while line() stays absent.
    QCOMPARE(thread.displayLine(), std::optional<qint64>(12));
    QCOMPARE(thread.line(), std::nullopt);
    // The state is keyed by root comment id 10 and supplies the GraphQL id and both flags.
    const auto resolved = thread.withResolveState({{10, {QStringLiteral("T_1"), true, true}}});
    QCOMPARE(resolved.graphQLThreadId, std::optional(QStringLiteral("T_1")));
    QVERIFY(resolved.isResolved && resolved.isOutdated);
    // A state for a different id leaves the thread unresolved.
    QVERIFY(!thread.withResolveState({{11, {QStringLiteral("T_2"), true, false}}}).isResolved);
}

void PRDetailModelsTest::hunkLines_data()
{
    QTest::addColumn<std::optional<QString>>("hunk");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("absent") << std::optional<QString>() << QStringList{};
    // The header line is dropped, and trailing blank or whitespace-only lines are trimmed.
    QTest::newRow("header, context, added, blank tail")
        << std::optional(QStringLiteral("@@ -1,2 +1,3 @@\n ctx\n+added\n\n  \t\n")) << QStringList{" ctx", "+added"};
    QTest::newRow("header only") << std::optional(QStringLiteral("@@ -1 +1 @@")) << QStringList{};
    // Without a header nothing is dropped at the start, and a blank line in the middle is kept.
    QTest::newRow("no header, inner blank kept") << std::optional(QStringLiteral(" a\n\n-b")) << QStringList{" a", "", "-b"};
}

void PRDetailModelsTest::hunkLines()
{
    QFETCH(std::optional<QString>, hunk);
    QFETCH(QStringList, lines);
    QCOMPARE(PRReviewThread::hunkLines(hunk), lines);
}

void PRDetailModelsTest::fallbackTimeline()
{
    PRComment comment{7, std::nullopt, QStringLiteral("hi"), QDateTime::fromString("2024-05-01T10:00:00Z", Qt::ISODate), std::nullopt};
    // A PENDING review is expected to be left out of the timeline.
    PRReview pending{1, std::nullopt, QStringLiteral("p"), QStringLiteral("PENDING"), std::nullopt};
    // This review has no submission time and an empty body.
    PRReview undated{2, std::nullopt, QString(), QStringLiteral("APPROVED"), std::nullopt};
    PRReview same{3, std::nullopt, QStringLiteral("ok"), QStringLiteral("COMMENTED"), comment.createdAt};
    // Ids are expected as fallback-comment- or fallback-review- plus the record id.
    const auto events = PRTimelineEvent::fallback({comment}, {pending, undated, same});
    QStringList ids;
    for (const auto &event : events)
        ids.append(event.id);
    // The undated review 2 sorts first; the comment and review 3 share a time, and the comment
    // comes first.
    QCOMPARE(ids, (QStringList{"fallback-review-2", "fallback-comment-7", "fallback-review-3"}));
    QCOMPARE(events[0].kind.reviewBody, std::nullopt); // an empty body is absent
    QCOMPARE(events[2].kind.reviewBody, std::optional(QStringLiteral("ok")));
    QCOMPARE(events[1].kind.type, PRTimelineEvent::Type::comment);
}

CORVANE_TEST_MAIN(PRDetailModelsTest)
#include "PRDetailModelsTest.moc"

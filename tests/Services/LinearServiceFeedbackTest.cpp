/*
 * Checks the feedback side of LinearService against a local FakeHttpServer whose address init()
 * stores under ServiceAddress::feedbackBaseKey, so every feedback call lands on /fn/<name> of that
 * server. The service reports asynchronously through a FeedbackDone callback, and wait() turns
 * each call into a returned result by running the event loop until that callback fires. The tests
 * cover the Markdown body built by formatPreview and formatIssueBody, and the JSON and headers
 * createIssue posts. They also cover the two-step image upload (a POST that returns an upload
 * address and extra headers, then a PUT of the bytes), how failed replies map to error
 * descriptions, and that an empty base address stops every request.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/LinearServiceFeedback.h"
#include "Services/ServiceAddress.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::FakeHttpServer;

class LinearServiceFeedbackTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void issueText_data();
    void issueText();
    void createIssueSendsTheTextWithAndWithoutToken();
    void uploadPutsTheBytes();
    void functionFailures_data();
    void functionFailures();
    void uploadFailures_data();
    void uploadFailures();
    void noAddressMeansInvalid();

private:
    // Turns a callback-style LinearService call into a returned FeedbackResult; start receives the
    // done callback and must pass it on to the call it makes.
    template <typename T> LinearService::FeedbackResult<T> wait(std::function<void(LinearService::FeedbackDone<T>)> start);
    // Builds the JSON the upload-address function replies with: the given upload address, a fixed
    // asset address the upload is expected to yield, and optional key/value header objects.
    QByteArray uploadReply(const QString &uploadUrl, const QJsonArray &headers = {}) const;
    // Serves and records every request of the test; init() clears the record so request counts
    // start at zero in each test.
    FakeHttpServer m_server;
    // Passed as the context argument of every asynchronous call; it lives as long as the test
    // object.
    QObject m_context;
};

template <typename T>
LinearService::FeedbackResult<T> LinearServiceFeedbackTest::wait(std::function<void(LinearService::FeedbackDone<T>)> start)
{
    // Stays empty until the callback fires, which is the condition the wait loop polls.
    std::optional<LinearService::FeedbackResult<T>> result;
    // The callback captures result by reference, so it has to run before this function returns;
    // the fatal timeout below keeps that true.
    start([&result](LinearService::FeedbackResult<T> r) { result = std::move(r); });
    // Waits up to 70 seconds; on timeout qFatal ends the process instead of returning, so the
    // dereference below never sees an empty optional.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 70000))
        qFatal("no answer");
    return *result;
}

QByteArray LinearServiceFeedbackTest::uploadReply(const QString &uploadUrl, const QJsonArray &headers) const
{
    return QJsonDocument(QJsonObject{{QStringLiteral("uploadUrl"), uploadUrl},
                                     {QStringLiteral("assetUrl"), QStringLiteral("https://cdn.example/a.png")},
                                     {QStringLiteral("headers"), headers}})
        .toJson();
}

void LinearServiceFeedbackTest::init()
{
    m_server.clearRequests();
    // The base ends in /fn/, and the tests expect /fn/submitFeedback and /fn/feedbackUploadURL, so
    // the function name is appended straight onto it.
    UserDefaults::standard().setValue(ServiceAddress::feedbackBaseKey, QString(m_server.baseUrl().toString() + QStringLiteral("/fn/")));
    // Resets the token provider so a token set by one test cannot reach the next.
    LinearService::setIDTokenProvider({});
}

void LinearServiceFeedbackTest::issueText_data()
{
    // type is stored as an int and cast to FeedbackType; the rows use 0 and 1, which give the Bug
    // Description and Feature Request headings.
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("images");
    QTest::addColumn<bool>("withInfo");
    QTest::addColumn<QVariant>("email");
    QTest::addColumn<QString>("expected");
    // Every body ends with this footer, whatever sections come before it.
    const QString footer = QStringLiteral("---\n_Submitted via Corvane Hub in-app feedback_");
    // With no images, info or email, only the heading, the description exactly as given (leading
    // spaces, asterisks and trailing newline kept) and two more newlines precede the footer.
    QTest::newRow("bare bug") << 0 << QStringList() << false << QVariant()
                              << QStringLiteral("## Bug Description\n  *it* broke\n\n\n") + footer;
    // An empty email string still adds the contact section with an empty code span, so only a
    // missing optional leaves that section out; screenshots are numbered from 1 in list order.
    QTest::newRow("feature, two images, info, empty email")
        << 1 << QStringList{QStringLiteral("u1"), QStringLiteral("u2")} << true << QVariant(QString())
        << QStringLiteral("## Feature Request\n  *it* broke\n\n\n## Screenshots\n![Screenshot 1](u1)\n\n![Screenshot 2](u2)\n\n"
                          "## System Information\n- **App Version:** 9\n- **OS Version:** Deb\n- **Architecture:** x86_64\n\n"
                          "## \U0001F4E7 Contact for Updates\n**Email:** ``\n_User wants to be notified about status changes_\n\n") +
               footer;
}

void LinearServiceFeedbackTest::issueText()
{
    QFETCH(int, type);
    QFETCH(QStringList, images);
    QFETCH(bool, withInfo);
    QFETCH(QVariant, email);
    QFETCH(QString, expected);
    // withInfo picks between fixed system info and none at all.
    const std::optional<SystemInfo> info =
        withInfo ? std::optional(SystemInfo{QStringLiteral("9"), QStringLiteral("Deb"), QStringLiteral("x86_64")}) : std::nullopt;
    // An invalid QVariant stands for no email; a valid one for any string, the empty one included.
    const std::optional<QString> mail = email.isValid() ? std::optional(email.toString()) : std::nullopt;
    const QString text = LinearService::formatPreview(FeedbackType(type), QStringLiteral("  *it* broke\n"), info, images, mail);
    QCOMPARE(text, expected);
    // formatIssueBody has to give exactly the same text as formatPreview for the same inputs.
    QCOMPARE(LinearService::formatIssueBody(FeedbackType(type), QStringLiteral("  *it* broke\n"), info, images, mail), text);
}

void LinearServiceFeedbackTest::createIssueSendsTheTextWithAndWithoutToken()
{
    // The reply carries an extra field that parsing has to ignore.
    m_server.on("POST", QStringLiteral("/fn/submitFeedback"),
                FakeHttpServer::reply(200, R"({"identifier":"COR-12","url":"https://t/COR-12","extra":1})"));
    // Runs the same call twice, first with a provider that yields no token and then with one that
    // yields tok, and checks the header each time.
    for (const std::optional<QString> &token : {std::optional<QString>(), std::optional(QStringLiteral("tok"))}) {
        m_server.clearRequests();
        LinearService::setIDTokenProvider([token] { return token; });
        const auto result = wait<CreatedIssue>([&](auto done) {
            LinearService::createIssue(FeedbackType::feature, QStringLiteral("T"), QStringLiteral("D"), std::nullopt,
                                       {QStringLiteral("u1")}, std::nullopt, &m_context, done);
        });
        QVERIFY(result);
        QCOMPARE(result->identifier, QStringLiteral("COR-12"));
        QCOMPARE(result->url, QStringLiteral("https://t/COR-12"));
        const auto request = m_server.requests().first();
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // value() returns an empty array for a missing header, so the next check is what tells an
        // absent header from an empty one.
        QCOMPARE(request.headers.value("authorization"), token ? QByteArray("Bearer tok") : QByteArray());
        QCOMPARE(request.headers.contains("authorization"), token.has_value());
        const QJsonObject payload = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(payload.value(QStringLiteral("type")).toString(), QStringLiteral("feature"));
        QCOMPARE(payload.value(QStringLiteral("title")).toString(), QStringLiteral("T"));
        // The description sent is the formatted body rather than the raw D, here with one
        // screenshot and no info or email.
        QCOMPARE(payload.value(QStringLiteral("description")).toString(),
                 LinearService::formatPreview(FeedbackType::feature, QStringLiteral("D"), std::nullopt,
                                              {QStringLiteral("u1")}, std::nullopt));
    }
}

void LinearServiceFeedbackTest::uploadPutsTheBytes()
{
    LinearService::setIDTokenProvider([] { return std::optional(QStringLiteral("secret")); });
    // Two keys that differ only in case, plus a Content-Type entry; the test expects the second
    // x-upload value and image/png to reach the PUT.
    const QJsonArray headers{QJsonObject{{QStringLiteral("key"), QStringLiteral("X-Upload")}, {QStringLiteral("value"), QStringLiteral("1")}},
                             QJsonObject{{QStringLiteral("key"), QStringLiteral("x-upload")}, {QStringLiteral("value"), QStringLiteral("2")}},
                             QJsonObject{{QStringLiteral("key"), QStringLiteral("Content-Type")}, {QStringLiteral("value"), QStringLiteral("text/plain")}}};
    m_server.on("POST", QStringLiteral("/fn/feedbackUploadURL"),
                FakeHttpServer::reply(200, uploadReply(QString(m_server.baseUrl().toString() + QStringLiteral("/bucket/x")), headers)));
    m_server.on("PUT", QStringLiteral("/bucket/x"), FakeHttpServer::reply(200, ""));
    // 15 bytes, which is the size the first request's JSON has to report.
    const QByteArray png("\x89PNG fake bytes", 15);
    const auto result = wait<QString>([&](auto done) { LinearService::uploadImage(png, QStringLiteral("screenshot_1.png"), &m_context, done); });
    QVERIFY(result);
    QCOMPARE(*result, QStringLiteral("https://cdn.example/a.png"));
    const auto requests = m_server.requests();
    // Exactly two requests: the POST asking for an address, then the PUT of the bytes.
    QCOMPARE(requests.size(), 2);
    const QJsonObject payload = QJsonDocument::fromJson(requests.at(0).body).object();
    QCOMPARE(payload, (QJsonObject{{QStringLiteral("filename"), QStringLiteral("screenshot_1.png")},
                                   {QStringLiteral("contentType"), QStringLiteral("image/png")},
                                   {QStringLiteral("size"), 15}}));
    // The PUT body is the raw image bytes, not JSON.
    QCOMPARE(requests.at(1).body, png);
    QCOMPARE(requests.at(1).headers.value("content-type"), QByteArray("image/png"));
    QCOMPARE(requests.at(1).headers.value("x-upload"), QByteArray("2"));
    // The token goes to the feedback function only, never to the upload address.
    QVERIFY(!requests.at(1).headers.contains("authorization"));
}

void LinearServiceFeedbackTest::functionFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    // A JSON error string on a failed status becomes part of the description; HTML, an error that
    // is an object and an empty body all give the same generic invalid-response text.
    QTest::newRow("400 with error text") << 400 << QByteArray(R"({"error":"Title too long"})")
                                         << QStringLiteral("Linear API error: Title too long");
    QTest::newRow("400 html") << 400 << QByteArray("<html>") << QStringLiteral("Invalid response from Linear API");
    QTest::newRow("error is an object") << 500 << QByteArray(R"({"error":{"m":1}})") << QStringLiteral("Invalid response from Linear API");
    QTest::newRow("empty body") << 502 << QByteArray() << QStringLiteral("Invalid response from Linear API");
    // A 2xx reply is decoded as a CreatedIssue, and a missing url makes that decoding fail with a
    // message naming the field.
    QTest::newRow("2xx without url") << 200 << QByteArray(R"({"identifier":"X"})")
                                     << QStringLiteral("Network error: The data couldn't be read because the value for \"url\" is missing or not text.");
}

void LinearServiceFeedbackTest::functionFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    m_server.on("POST", QStringLiteral("/fn/submitFeedback"), FakeHttpServer::reply(status, body));
    const auto result = wait<CreatedIssue>([&](auto done) {
        LinearService::createIssue(FeedbackType::bug, QStringLiteral("T"), QStringLiteral("D"), std::nullopt, {},
                                   std::nullopt, &m_context, done);
    });
    QVERIFY(!result);
    QCOMPARE(result.error().description(), text);
}

void LinearServiceFeedbackTest::uploadFailures_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("putStatus");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("requests");
    const QString base = m_server.baseUrl().toString();
    // Without a headers array the address reply is rejected before any PUT, so only one request is
    // recorded.
    QTest::newRow("reply without headers") << QByteArray(R"({"uploadUrl":"https://x","assetUrl":"a"})") << 200
                                           << QStringLiteral("Invalid response from Linear API") << 1;
    // Here the PUT itself gets 403; this is the only row that reaches a second request.
    QTest::newRow("put refused") << uploadReply(base + QStringLiteral("/bucket/x")) << 403
                                 << QStringLiteral("Linear API error: File upload failed") << 2;
    // File addresses, plain http to another host and unparsable addresses are refused before any
    // PUT, so only the address request is recorded and nothing gets written to the file path.
    QTest::newRow("file address refused") << uploadReply(QStringLiteral("file:///tmp/overwritten.png")) << 200
                                          << QStringLiteral("Linear API error: File upload failed") << 1;
    QTest::newRow("plain http elsewhere refused") << uploadReply(QStringLiteral("http://example.com/x")) << 200
                                                  << QStringLiteral("Linear API error: File upload failed") << 1;
    QTest::newRow("not an address") << uploadReply(QStringLiteral("::nope")) << 200
                                    << QStringLiteral("Linear API error: File upload failed") << 1;
}

void LinearServiceFeedbackTest::uploadFailures()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, putStatus);
    QFETCH(QString, text);
    QFETCH(int, requests);
    m_server.on("POST", QStringLiteral("/fn/feedbackUploadURL"), FakeHttpServer::reply(200, reply));
    // Registered in every row, but only the put-refused row's upload address leads to it.
    m_server.on("PUT", QStringLiteral("/bucket/x"), FakeHttpServer::reply(putStatus, ""));
    const auto result = wait<QString>([&](auto done) { LinearService::uploadImage("png", QStringLiteral("s.png"), &m_context, done); });
    QVERIFY(!result);
    QCOMPARE(result.error().description(), text);
    QCOMPARE(m_server.requests().size(), requests);
    // The file: address from its row must never have been written to.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/overwritten.png")));
}

void LinearServiceFeedbackTest::noAddressMeansInvalid()
{
    // An empty base address counts as not configured.
    UserDefaults::standard().setValue(ServiceAddress::feedbackBaseKey, QString());
    QVERIFY(!LinearService::isFeedbackConfigured());
    const auto result = wait<QByteArray>([&](auto done) {
        LinearService::callFeedbackFunction(QStringLiteral("submitFeedback"), {}, &m_context, done);
    });
    // The call fails with the invalid error before any network use, so the server log stays empty.
    QCOMPARE(result.error(), LinearServiceError::invalid());
    QVERIFY(m_server.requests().isEmpty());
}

CORVANE_TEST_MAIN(LinearServiceFeedbackTest)
#include "LinearServiceFeedbackTest.moc"

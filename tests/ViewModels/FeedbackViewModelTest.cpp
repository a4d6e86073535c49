/*
 * Tests FeedbackViewModel against a local FakeHttpServer that answers the feedback function
 * routes. The model validates the form, uploads each image that encodes by first asking for an
 * upload URL and then sending a PUT, and finally posts the issue with the returned asset URLs
 * written into its description. init points the stored base address at the server and installs the
 * three routes; the upload-URL handler counts calls so a test can make one chosen call fail. Other
 * tests cover the email rules, the preview's image placeholders, and which fields each of the two
 * reset methods keeps.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/LinearServiceFeedback.h"
#include "Services/ServiceAddress.h"
#include "ViewModels/FeedbackViewModel.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::FakeHttpServer;

class FeedbackViewModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void validation();
    void emailTable_data();
    void emailTable();
    void previewPlaceholders();
    void submitsImagesThenIssue();
    void stopsAtFailedUpload();
    void resets();

private:
    // A solid square of the given size; a default-constructed QImage is used elsewhere as an image
    // that won't encode.
    static QImage image(int size) { QImage i(size, size, QImage::Format_RGB32); i.fill(Qt::red); return i; }
    FakeHttpServer m_server;
    // Counts upload-URL requests within one test; init sets it back to zero.
    int m_uploads = 0;
    // The 1-based number of the upload-URL call that answers 500. The default 0 never matches,
    // since the counter is already 1 at the first call.
    int m_failOnUpload = 0;
};

void FeedbackViewModelTest::init()
{
    m_server.clearRequests();
    m_uploads = 0;
    m_failOnUpload = 0;
    const QString base = m_server.baseUrl().toString();
    // The model reads the feedback base address from UserDefaults, so storing the server's base
    // plus /fn/ sends every call there.
    UserDefaults::standard().setValue(ServiceAddress::feedbackBaseKey, QString(base + QStringLiteral("/fn/")));
    // Each call returns a PUT target on the same server and an asset URL ending in its call
    // number, so the description shows which upload fed which screenshot.
    m_server.on("POST", QStringLiteral("/fn/feedbackUploadURL"), [this, base](const FakeHttpServer::Request &) {
        ++m_uploads;
        if (m_uploads == m_failOnUpload)
            return FakeHttpServer::reply(500, R"({"error":"quota"})");
        return FakeHttpServer::reply(200, QJsonDocument(QJsonObject{{QStringLiteral("uploadUrl"), QString(base + QStringLiteral("/put"))},
                                                                    {QStringLiteral("assetUrl"), QString(QStringLiteral("https://a/%1").arg(m_uploads))},
                                                                    {QStringLiteral("headers"), QJsonArray()}}).toJson());
    });
    m_server.on("PUT", QStringLiteral("/put"), FakeHttpServer::reply(200, ""));
    // The issue reply carries the identifier that createdIssueIdentifier later returns.
    m_server.on("POST", QStringLiteral("/fn/submitFeedback"), FakeHttpServer::reply(200, R"({"identifier":"COR-7","url":"u"})"));
}

void FeedbackViewModelTest::validation()
{
    FeedbackViewModel model;
    // A title of spaces counts as empty, so the form is invalid even with a description.
    model.setTitle(QStringLiteral("   "));
    model.setDescription(QStringLiteral("text"));
    QVERIFY(!model.isValid());
    // Submitting an invalid form only sets the error: it never starts submitting and sends no
    // request.
    model.submitFeedback();
    QCOMPARE(model.errorMessage(), std::optional(QStringLiteral("Please provide both a title and description")));
    QVERIFY(!model.isSubmitting());
    QVERIFY(m_server.requests().isEmpty());
    model.setTitle(QStringLiteral("t"));
    QVERIFY(model.isValid());
}

void FeedbackViewModelTest::emailTable_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("valid");
    // An empty address is valid, since giving an email is optional.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("plain") << QStringLiteral("a.b+c@host.example.org") << true;
    QTest::newRow("upper case") << QStringLiteral("ME@HOST.ORG") << true;
    // The part after the last dot needs at least two letters.
    QTest::newRow("one-letter ending") << QStringLiteral("me@host.o") << false;
    QTest::newRow("no dot") << QStringLiteral("me@host") << false;
    QTest::newRow("leading space") << QStringLiteral(" me@host.org") << false;
    QTest::newRow("trailing space") << QStringLiteral("me@host.org ") << false;
    // The ending may be up to 64 letters long; the next row shows 65 is rejected.
    QTest::newRow("64 letters") << QStringLiteral("me@h.") + QString(64, u'a') << true;
    QTest::newRow("65 letters") << QStringLiteral("me@h.") + QString(65, u'a') << false;
}

void FeedbackViewModelTest::emailTable()
{
    QFETCH(QString, email);
    QFETCH(bool, valid);
    FeedbackViewModel model;
    model.setUserEmail(email);
    QCOMPARE(model.isValidEmail(), valid);
    // The email is sent only when it is valid and not empty.
    QCOMPARE(model.shouldIncludeEmail(), valid && !email.isEmpty());
    // With updates turned off, no email is included, valid or not.
    model.setWantsUpdates(false);
    QVERIFY(!model.shouldIncludeEmail());
}

void FeedbackViewModelTest::previewPlaceholders()
{
    FeedbackViewModel model;
    model.setDescription(QStringLiteral("d"));
    model.setIncludeSystemInfo(false);
    // The null image in the middle still gets a number in the preview, so the placeholders run 1
    // to 3.
    model.addImage(image(4));
    model.addImage(QImage());
    model.addImage(image(4));
    const QString preview = model.previewMarkdown();
    for (int n : {1, 2, 3})
        QVERIFY(preview.contains(QStringLiteral("![Screenshot %1]([Image %1 will be uploaded])").arg(n)));
    // System information is turned off, so its section is left out of the preview.
    QVERIFY(!preview.contains(QStringLiteral("System Information")));
}

void FeedbackViewModelTest::submitsImagesThenIssue()
{
    FeedbackViewModel model;
    model.setTitle(QStringLiteral("Crash"));
    model.setDescription(QStringLiteral("It crashed"));
    model.setUserEmail(QStringLiteral("me@host.org"));
    model.addImage(image(8));
    model.addImage(QImage()); // does not encode: left out, its number not reused
    model.addImage(image(8));
    // This signal marks the end of the whole chain of uploads and the issue post.
    QSignalSpy done(&model, &FeedbackViewModel::showSuccessConfirmationChanged);
    model.submitFeedback();
    // The submitting flag is set synchronously, before any reply arrives.
    QVERIFY(model.isSubmitting());
    QVERIFY(done.wait(60000));
    QVERIFY(!model.isSubmitting());
    QCOMPARE(model.createdIssueIdentifier(), std::optional(QStringLiteral("COR-7")));
    QStringList filenames;
    QString description;
    // Collects the filenames asked for and the final issue description from the recorded request
    // bodies.
    for (const auto &request : m_server.requests()) {
        const QJsonObject payload = QJsonDocument::fromJson(request.body).object();
        if (request.path.endsWith(QLatin1String("feedbackUploadURL")))
            filenames << payload.value(QStringLiteral("filename")).toString();
        if (request.path.endsWith(QLatin1String("submitFeedback")))
            description = payload.value(QStringLiteral("description")).toString();
    }
    // Filenames keep each image's place in the list: the null second image is skipped, so the
    // second upload is screenshot_3.
    QCOMPARE(filenames, (QStringList{QStringLiteral("screenshot_1.png"), QStringLiteral("screenshot_3.png")}));
    // In the description, images are numbered in upload order: the second upload, screenshot_3,
    // appears as Screenshot 2 with the asset URL from call 2.
    QVERIFY(description.contains(QStringLiteral("![Screenshot 1](https://a/1)\n\n![Screenshot 2](https://a/2)")));
    QVERIFY(description.contains(QStringLiteral("**Email:** `me@host.org`")));
    // A success keeps the form until a reset.
    QCOMPARE(model.title(), QStringLiteral("Crash"));
    QCOMPARE(model.selectedImages().size(), 3);
}

void FeedbackViewModelTest::stopsAtFailedUpload()
{
    // The second upload-URL call answers 500, so the third image is never asked for.
    m_failOnUpload = 2;
    FeedbackViewModel model;
    model.setTitle(QStringLiteral("t"));
    model.setDescription(QStringLiteral("d"));
    for (int i = 0; i < 3; ++i)
        model.addImage(image(4));
    QSignalSpy submitting(&model, &FeedbackViewModel::isSubmittingChanged);
    model.submitFeedback();
    QTRY_VERIFY_WITH_TIMEOUT(!model.isSubmitting(), 60000);
    // The message from the error body is wrapped into the model's error text.
    QCOMPARE(model.errorMessage(), std::optional(QStringLiteral("Linear API error: quota")));
    // Exactly two calls: the chain stops at the first failure.
    QCOMPARE(m_uploads, 2);
    // No issue is posted after a failed upload.
    for (const auto &request : m_server.requests())
        QVERIFY(!request.path.endsWith(QLatin1String("submitFeedback")));
    // The form keeps its text so the user can try again, and no success is shown.
    QCOMPARE(model.title(), QStringLiteral("t"));
    QVERIFY(!model.showSuccessConfirmation());
}

void FeedbackViewModelTest::resets()
{
    FeedbackViewModel model;
    model.setFeedbackType(FeedbackType::feature);
    model.setTitle(QStringLiteral("t"));
    model.setDescription(QStringLiteral("d"));
    model.setIncludeSystemInfo(false);
    model.setUserEmail(QStringLiteral("me@host.org"));
    model.addImage(image(2));
    model.setShowPreview(true);
    model.removeImage(1); // outside: ignored
    QCOMPARE(model.selectedImages().size(), 1);
    // resetForNewReport clears only this report: title, description, images and preview. The type,
    // the system-info choice, the email and the updates preference are kept.
    model.resetForNewReport();
    QCOMPARE(model.feedbackType(), FeedbackType::feature);
    QVERIFY(!model.includeSystemInfo());
    QCOMPARE(model.userEmail(), QStringLiteral("me@host.org"));
    QVERIFY(model.wantsUpdates());
    QVERIFY(model.title().isEmpty() && model.description().isEmpty() && !model.hasImages() && !model.showPreview());
    // reset goes back to the defaults: bug type, system info on, updates off and no email.
    model.reset();
    QCOMPARE(model.feedbackType(), FeedbackType::bug);
    QVERIFY(model.includeSystemInfo());
    QVERIFY(!model.wantsUpdates());
    QVERIFY(model.userEmail().isEmpty());
}

CORVANE_TEST_MAIN(FeedbackViewModelTest)
#include "FeedbackViewModelTest.moc"

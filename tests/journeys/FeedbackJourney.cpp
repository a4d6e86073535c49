/*
 * Drives the bug report form end to end against a local fake HTTP server standing in for the
 * feedback service. The server answers three routes: one hands out an upload address pointing back
 * at itself, one takes the image PUT, and one refuses the first submission with a 503 before
 * accepting later ones. The test types a title and description, attaches a saved PNG through the
 * file chooser, and submits twice. It then checks the form kept its contents through the failure,
 * and that the filed body holds the text, the asset address and the system information.
 */
#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/ServiceAddress.h"
#include "support/FakeHttpServer.h"
#include "support/Journey.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

// Feedback: Help → Report a Bug opens the form; the user writes a title and a description and
// attaches a screenshot through the file chooser. The feedback service is busy the first time:
// the form says so and keeps everything typed; the second submit files the issue, with the
// screenshot's address and the system information in its body.
class FeedbackJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void feedback();
};

void FeedbackJourney::feedback()
{
    FakeHttpServer service;
    const QString base = service.baseUrl().toString();
    // The upload reply sends the image PUT back to this same server, while the asset address is
    // only a string the app should copy into the issue body.
    service.on("POST", QStringLiteral("/fn/feedbackUploadURL"),
               FakeHttpServer::reply(200, QJsonDocument(QJsonObject{{QStringLiteral("uploadUrl"), QString(base + QStringLiteral("/put"))},
                                                                    {QStringLiteral("assetUrl"), QStringLiteral("https://cdn.example/shot.png")},
                                                                    {QStringLiteral("headers"), QJsonArray()}})
                                               .toJson()));
    service.on("PUT", QStringLiteral("/put"), FakeHttpServer::reply(200, ""));
    int submits = 0;
    // The counter makes the outcome depend on call order: the first call (0 to 1) gets 503 with
    // the busy message, and the second (1 to 2) and any later call get 200 with identifier COR-7.
    service.on("POST", QStringLiteral("/fn/submitFeedback"), [&submits](const FakeHttpServer::Request &) {
        return ++submits == 1 ? FakeHttpServer::reply(503, R"({"error":"Feedback is busy, try again"})")
                              : FakeHttpServer::reply(200, R"({"identifier":"COR-7","url":"u"})");
    });
    // Points the feedback base at the fake server's /fn/ prefix, matching the routes registered
    // above; it is set before the journey starts.
    UserDefaults::standard().setValue(ServiceAddress::feedbackBaseKey, QString(base + QStringLiteral("/fn/")));
    // A real 40 by 30 PNG in the home folder gives the file chooser an actual image to pick.
    const QString shot = QDir::homePath() + QStringLiteral("/shot.png");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(shot));

    Journey j(QStringLiteral("feedback"));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("Help, Report a Bug opens the form"));
    JOURNEY_VERIFY(j, j.openMenuBarMenu(QStringLiteral("Help")));
    JOURNEY_TRY(j, j.chooseMenuItem(QStringLiteral("Report a Bug...")), 5000);
    JOURNEY_FIND(j, title, QLineEdit, QStringLiteral("Title"));
    JOURNEY_FIND(j, description, QPlainTextEdit, QStringLiteral("Description"));
    JOURNEY_FIND(j, submit, QAbstractButton, QStringLiteral("Submit"));
    // With title and description still empty, Submit must stay disabled.
    JOURNEY_VERIFY(j, !submit->isEnabled());

    j.step(QStringLiteral("write the report and attach a screenshot"));
    j.type(title, QStringLiteral("Totals drift by a cent"));
    j.type(description, QStringLiteral("After a refund the total is one cent off."));
    JOURNEY_TRY(j, submit->isEnabled(), 5000);
    JOURNEY_FIND(j, addImages, QAbstractButton, QStringLiteral("Add Images"));
    j.whenDialog([&shot](QWidget *dialog) { Journey::choosePath(dialog, shot); });
    j.click(addImages);
    JOURNEY_TRY(j, j.dialogAnswered(), 10000);
    JOURNEY_TRY(j, j.find(QStringLiteral("Image 1")), 10000);
    JOURNEY_VERIFY(j, !j.shows(QStringLiteral("No images attached")));

    j.step(QStringLiteral("the service is busy: the form says so and keeps what was typed"));
    j.click(submit);
    JOURNEY_TRY(j, j.shows(QStringLiteral("Feedback is busy, try again")), 30000);
    // Submit becoming enabled again after the error shows the form lets the user retry.
    JOURNEY_TRY(j, submit->isEnabled(), 5000);
    JOURNEY_VERIFY(j, title->text() == QStringLiteral("Totals drift by a cent"));
    JOURNEY_VERIFY(j, description->toPlainText() == QStringLiteral("After a refund the total is one cent off."));
    JOURNEY_VERIFY(j, j.find(QStringLiteral("Image 1")));

    j.step(QStringLiteral("submit again: the issue is filed"));
    j.click(submit);
    JOURNEY_TRY(j, j.shows(QStringLiteral("Issue COR-7 created")), 30000);
    JOURNEY_VERIFY(j, !j.shows(QStringLiteral("Feedback is busy, try again")));
    QJsonObject filed;
    // Later requests overwrite earlier ones, so this keeps the last submitFeedback body, which is
    // the successful second submission.
    for (const FakeHttpServer::Request &request : service.requests())
        if (request.path == QStringLiteral("/fn/submitFeedback"))
            filed = QJsonDocument::fromJson(request.body).object();
    JOURNEY_VERIFY(j, filed.value(QStringLiteral("title")).toString() == QStringLiteral("Totals drift by a cent"));
    const QString body = filed.value(QStringLiteral("description")).toString();
    JOURNEY_VERIFY(j, body.contains(QStringLiteral("After a refund the total is one cent off.")));
    JOURNEY_VERIFY(j, body.contains(QStringLiteral("https://cdn.example/shot.png")));
    // "App Version" marks the system information appended to the description.
    JOURNEY_VERIFY(j, body.contains(QStringLiteral("App Version")));

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(FeedbackJourney)
#include "FeedbackJourney.moc"

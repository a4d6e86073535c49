/*
 * Drives FeedbackView and ReleaseNotesView through widgets looked up by objectName. The tests
 * check that edits in the form land in FeedbackViewModel, and that model state is shown back in
 * the view: feedback kind, email validity, images, preview and whether submitting is possible.
 * Submission runs against a local FakeHttpServer whose base address is written to UserDefaults
 * before the model is made, and the confirmation page that follows is inspected. Each test builds
 * its own model and view, so only UserDefaults values carry over between tests.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "Models/AppTheme.h"
#include "Models/ReleaseNotes.h"
#include "Platform/UserDefaults.h"
#include "Services/ServiceAddress.h"
#include "ViewModels/FeedbackViewModel.h"
#include "Views/Feedback/FeedbackView.h"
#include "Views/ReleaseNotes/ReleaseNotesView.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::FakeHttpServer;

class FeedbackViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kindChangesTheTexts();
    void emailNotes();
    void thumbnailsAndPreview();
    void submitShowsConfirmation();
    void escapeCancels();
    void releaseNotesSheet();

private:
    // Searches children at any depth and aborts the whole run with the missing name, so a renamed
    // objectName fails at once with a readable message instead of a null dereference.
    template <typename T> static T *find(QWidget &root, const QString &name)
    {
        T *widget = root.findChild<T *>(name);
        if (!widget)
            qFatal("missing %s", qPrintable(name));
        return widget;
    }
};

void FeedbackViewTest::kindChangesTheTexts()
{
    FeedbackViewModel model;
    FeedbackView view(model);
    view.show();
    QCOMPARE(find<QLabel>(view, QStringLiteral("feedbackHeaderTitle"))->text(), QStringLiteral("Bug Report"));
    QCOMPARE(find<QLineEdit>(view, QStringLiteral("feedbackTitle"))->placeholderText(), QStringLiteral("Brief summary of your bug"));
    QTest::keyClicks(find<QLineEdit>(view, QStringLiteral("feedbackTitle")), QStringLiteral("kept"));
    // Index 1 of the kind combo is the feature request; switching kinds rewrites the header,
    // placeholder and hint texts, while the title typed before the switch stays in the model.
    find<QComboBox>(view, QStringLiteral("feedbackType"))->setCurrentIndex(1);
    QCOMPARE(model.feedbackType(), FeedbackType::feature);
    QCOMPARE(find<QLabel>(view, QStringLiteral("feedbackHeaderTitle"))->text(), QStringLiteral("Feature Request"));
    QCOMPARE(find<QLabel>(view, QStringLiteral("feedbackHeaderEmoji"))->text(), QStringLiteral("\u2728"));
    QCOMPARE(find<QLineEdit>(view, QStringLiteral("feedbackTitle"))->placeholderText(),
             QStringLiteral("Brief summary of your feature request"));
    QCOMPARE(find<QLabel>(view, QStringLiteral("feedbackDescriptionHint"))->text(),
             QStringLiteral("Describe the feature you'd like to see and why it would be useful"));
    QCOMPARE(find<QLabel>(view, QStringLiteral("feedbackUpdatesHint"))->text(),
             QStringLiteral("Receive notifications when we update your feature request"));
    QCOMPARE(model.title(), QStringLiteral("kept"));
}

void FeedbackViewTest::emailNotes()
{
    FeedbackViewModel model;
    FeedbackView view(model);
    view.show();
    // Neither note shows while the email field is empty.
    auto *invalid = find<QWidget>(view, QStringLiteral("feedbackEmailInvalid"));
    auto *valid = find<QWidget>(view, QStringLiteral("feedbackEmailValid"));
    QVERIFY(!invalid->isVisible() && !valid->isVisible());
    // "me@host" counts as invalid and becomes valid once ".org" is appended, so the two notes
    // swap.
    QTest::keyClicks(find<QLineEdit>(view, QStringLiteral("feedbackEmail")), QStringLiteral("me@host"));
    QVERIFY(invalid->isVisible() && !valid->isVisible());
    QTest::keyClicks(find<QLineEdit>(view, QStringLiteral("feedbackEmail")), QStringLiteral(".org"));
    QVERIFY(!invalid->isVisible() && valid->isVisible());
    // Unticking updates hides the whole email block, but the typed address stays in the model.
    find<QCheckBox>(view, QStringLiteral("feedbackWantsUpdates"))->setChecked(false);
    QVERIFY(!find<QWidget>(view, QStringLiteral("feedbackEmailBlock"))->isVisible());
    QCOMPARE(model.userEmail(), QStringLiteral("me@host.org"));
}

void FeedbackViewTest::thumbnailsAndPreview()
{
    QTemporaryDir dir;
    QStringList paths;
    // Three PNGs 30, 31 and 32 pixels wide, so each image can be told apart later by its width.
    for (int i = 0; i < 3; ++i) {
        QImage image(30 + i, 20, QImage::Format_RGB32);
        image.fill(Qt::green);
        paths << dir.filePath(QStringLiteral("%1.png").arg(i));
        QVERIFY(image.save(paths.last()));
    }
    // The list becomes 0.png, missing.png, 1.png, 2.png; the unreadable path is skipped, leaving 3
    // images with 1.png (width 31) at index 1.
    paths.insert(1, dir.filePath(QStringLiteral("missing.png")));
    FeedbackViewModel model;
    FeedbackView view(model);
    view.show();
    QVERIFY(find<QWidget>(view, QStringLiteral("feedbackNoImages"))->isVisible());
    view.addImageFiles(paths);
    QCOMPARE(model.selectedImages().size(), 3);
    QVERIFY(!find<QWidget>(view, QStringLiteral("feedbackNoImages"))->isVisible());
    QCOMPARE(model.selectedImages().at(1).width(), 31);
    QTest::mouseClick(find<QWidget>(view, QStringLiteral("feedbackRemoveImage0")), Qt::LeftButton);
    // Removing index 0 leaves widths 31 and 32; the thumbnail row is rebuilt later, so the remove
    // buttons are polled until they are renumbered 0 and 1.
    QTRY_COMPARE(model.selectedImages().size(), 2);
    QCOMPARE(model.selectedImages().at(0).width(), 31);
    QTRY_VERIFY(view.findChild<QWidget *>(QStringLiteral("feedbackRemoveImage1")));
    QTRY_VERIFY(!view.findChild<QWidget *>(QStringLiteral("feedbackRemoveImage2")));

    auto *toggle = find<QPushButton>(view, QStringLiteral("feedbackPreviewToggle"));
    QCOMPARE(toggle->text(), QStringLiteral("Show Preview"));
    find<QPlainTextEdit>(view, QStringLiteral("feedbackDescription"))->setPlainText(QStringLiteral("**raw**"));
    toggle->click();
    QCOMPARE(toggle->text(), QStringLiteral("Hide Preview"));
    // The preview pane shows previewMarkdown as plain text, so the raw ** markers stay visible in
    // it.
    QCOMPARE(find<QPlainTextEdit>(view, QStringLiteral("feedbackPreview"))->toPlainText(), model.previewMarkdown());
    QVERIFY(model.previewMarkdown().contains(QStringLiteral("**raw**")));
    // The hide button inside the preview turns the model's flag off, not only the pane.
    QTest::mouseClick(find<QWidget>(view, QStringLiteral("feedbackPreviewHide")), Qt::LeftButton);
    QVERIFY(!model.showPreview());
}

void FeedbackViewTest::submitShowsConfirmation()
{
    FakeHttpServer server;
    // Answers the submit call with an issue identifier, which the confirmation page must show.
    server.on("POST", QStringLiteral("/fn/submitFeedback"), FakeHttpServer::reply(200, R"({"identifier":"COR-99","url":"u"})"));
    // The key takes a base ending in /fn/, under which the view's request is expected at
    // /fn/submitFeedback.
    UserDefaults::standard().setValue(ServiceAddress::feedbackBaseKey, QString(server.baseUrl().toString() + QStringLiteral("/fn/")));
    FeedbackViewModel model;
    // Both are switched off before the view is built, so the confirmation must leave out the email
    // and system-info lines.
    model.setWantsUpdates(false);
    model.setIncludeSystemInfo(false);
    FeedbackView view(model);
    view.show();
    auto *submit = find<QPushButton>(view, QStringLiteral("feedbackSubmit"));
    QVERIFY(!submit->isEnabled());
    QTest::keyClicks(find<QLineEdit>(view, QStringLiteral("feedbackTitle")), QStringLiteral("Broken"));
    // A description of spaces only does not count as filled in.
    find<QPlainTextEdit>(view, QStringLiteral("feedbackDescription"))->setPlainText(QStringLiteral("   "));
    QVERIFY(!submit->isEnabled());
    find<QPlainTextEdit>(view, QStringLiteral("feedbackDescription"))->setPlainText(QStringLiteral("It is"));
    QVERIFY(submit->isEnabled());
    submit->click();
    // Clicking disables the button at once, before the reply arrives.
    QVERIFY(!submit->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(view, QStringLiteral("feedbackConfirmation"))->isVisible(), 30000);
    QCOMPARE(find<QLabel>(view, QStringLiteral("feedbackIssueLine"))->text(), QStringLiteral("Issue COR-99 created"));
    // Only the report line is present: no images were added, and email and system info were turned
    // off.
    QVERIFY(view.findChild<QLabel *>(QStringLiteral("confirmationReport")));
    QVERIFY(!view.findChild<QLabel *>(QStringLiteral("confirmationImages")));
    QVERIFY(!view.findChild<QLabel *>(QStringLiteral("confirmationEmail")));
    QVERIFY(!view.findChild<QLabel *>(QStringLiteral("confirmationSystemInfo")));
    // Report another returns to the form with the title cleared but keeps the includeSystemInfo
    // setting as it was.
    find<QPushButton>(view, QStringLiteral("feedbackReportAnother"))->click();
    QVERIFY(find<QWidget>(view, QStringLiteral("feedbackSubmit"))->isVisible());
    QVERIFY(find<QLineEdit>(view, QStringLiteral("feedbackTitle"))->text().isEmpty());
    QVERIFY(!model.includeSystemInfo());
}

void FeedbackViewTest::escapeCancels()
{
    FeedbackViewModel model;
    model.setTitle(QStringLiteral("typed"));
    FeedbackView view(model);
    view.show();
    // The key press only reaches the view once its window is mapped.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::keyClick(&view, Qt::Key_Escape);
    // Escape both closes the view and discards the typed title.
    QVERIFY(!view.isVisible());
    QVERIFY(model.title().isEmpty());
}

void FeedbackViewTest::releaseNotesSheet()
{
    // The link of each release is this prefix followed by its version.
    UserDefaults::standard().setValue(ServiceAddress::releasePagePrefixKey, QStringLiteral("https://example.org/releases/v"));
    const QList<ReleaseNote> notes{{QStringLiteral("2.0"), QStringLiteral("15 Dec"), {QStringLiteral("New")}, {}, {}},
                                   {QStringLiteral("1.0"), QStringLiteral("1 Jan"), {}, {}, {}}};
    ReleaseNotesView view(notes, AppTheme::find(u"nord"));
    view.show();
    QCOMPARE(find<QLabel>(view, QStringLiteral("releaseNotesTitle"))->text(), QStringLiteral("Corvane Hub Release Notes"));
    // Each release has a section named releaseSection.<version> holding its link and date labels.
    auto *first = find<QWidget>(view, QStringLiteral("releaseSection.2.0"));
    QVERIFY(first->findChild<QLabel *>(QStringLiteral("releaseLink"))->text().contains(
        QStringLiteral("https://example.org/releases/v2.0")));
    QCOMPARE(first->findChild<QLabel *>(QStringLiteral("releaseDate"))->text(), QStringLiteral("15 Dec"));
    UserDefaults::standard().setValue(ServiceAddress::releasePagePrefixKey, QString());
    // With an empty prefix there is no release page at all.
    QVERIFY(!ReleaseNotesView::releasePage(QStringLiteral("2.0")));
    find<QPushButton>(view, QStringLiteral("releaseNotesGotIt"))->click();
    QVERIFY(!view.isVisible());
}

CORVANE_TEST_MAIN(FeedbackViewTest)
#include "FeedbackViewTest.moc"

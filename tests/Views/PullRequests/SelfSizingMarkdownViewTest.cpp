/*
 * Checks SelfSizingMarkdownView against three local fake HTTP servers set up once in initTestCase:
 * the site with its user-attachments path, the private image host, and an unrelated host. The
 * image test checks which requests carry the bearer token, that a redirect off a prefix drops it,
 * and that a hand-written image-scheme address is refused. It also checks how pictures are scaled
 * to the viewport and that a second view reuses downloads already made in the process. The link
 * test clicks real link text and compares the linkClicked URL and the recorded opens per scheme.
 * The height test checks that the widget height tracks contentHeight as text and width change.
 */
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>

#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "Views/PullRequests/PRBodyMarkdownView.h"
#include "Views/PullRequests/SelfSizingMarkdownView.h"
#include "support/FakeHttpServer.h"
#include "support/FakeImageHost.h"
#include "support/RecordingBrowser.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Walks every block and every fragment in document order and keeps the char formats that are
// images, so the result is empty for a document without pictures; the tests read the sizes the
// view gave each picture from it.
QList<QTextImageFormat> images(const QTextDocument *document)
{
    QList<QTextImageFormat> found;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                found.append(it.fragment().charFormat().toImageFormat());
    return found;
}

} // namespace

// Comment bodies drawn without a web engine: private images only with the token and only from
// the private prefixes, links handed out by scheme, the height following the content.
class SelfSizingMarkdownViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void imagesComeWithTheTokenOnlyFromThePrivatePrefixes();
    void onlyWebAndMailLinksLeave_data();
    void onlyWebAndMailLinksLeave();
    void heightFollowsTheContentAndTheWidth();

private:
    FakeHttpServer m_site;   // the hosted-Git site: "user-attachments/"
    FakeHttpServer m_images; // the private image host
    FakeHttpServer m_other;  // anyone else
};

void SelfSizingMarkdownViewTest::initTestCase()
{
    // Both base URLs become the prefixes the view treats as private, and the token saved next is
    // what the header checks expect to see as "Bearer gho_images".
    GitHubService::setWebBaseUrl(m_site.baseUrl());
    GitHubService::setPrivateImageBaseUrl(m_images.baseUrl());
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_images")).has_value());
    m_site.on("GET", QStringLiteral("/user-attachments/a.png"), pngResponse(4, 4));
    // wide.png is 1200 by 60, a 20:1 ratio, so it overflows a 400-pixel view and its scaled height
    // must be its width divided by 20.
    m_site.on("GET", QStringLiteral("/user-attachments/wide.png"), pngResponse(1200, 60));
    // away.png lies under the site prefix but redirects to m_other, so the test can see whether
    // the token follows the hop.
    m_site.on("GET", QStringLiteral("/user-attachments/away.png"),
              FakeHttpServer::redirect(QUrl(m_other.baseUrl().toString() + QStringLiteral("/landed.png"))));
    m_images.on("GET", QStringLiteral("/b.png"), pngResponse(4, 4));
    m_other.on("GET", QStringLiteral("/landed.png"), pngResponse(4, 4));
    m_other.on("GET", QStringLiteral("/public.png"), pngResponse(4, 4));
}

void SelfSizingMarkdownViewTest::imagesComeWithTheTokenOnlyFromThePrivatePrefixes()
{
    SelfSizingMarkdownView view;
    view.resize(400, 50);
    view.show();
    const QString site = m_site.baseUrl().toString();
    const QString other = m_other.baseUrl().toString();
    // A data URL needs no host: it loads as an image, but no server records a request for it.
    const QString inlinePicture = QString::fromLatin1("data:image/png;base64," + pngImage(Qt::blue, 3).toBase64());
    // An address a comment writes into the image scheme by hand names a host outside the prefixes.
    const QString handWritten = QStringLiteral("cvghimage://image?u=") +
                                QString::fromLatin1(QUrl::toPercentEncoding(other + QStringLiteral("/public.png")));
    view.setMarkdown(QStringLiteral("![a](%1/user-attachments/a.png) ![b](%2/b.png) ![c](%3/public.png)\n\n"
                                    "![d](%1/user-attachments/away.png) ![e](%4) ![w](%1/user-attachments/wide.png)\n\n"
                                    "<img src=\"%5\">")
                         .arg(site, m_images.baseUrl().toString(), other, inlinePicture, handWritten),
                     AppTheme::defaultDark());
    // Six of the seven pictures load: a, b, public, away (via landed), the data URL and wide; the
    // hand-written address is refused, so the wait is for 6, not 7.
    QTRY_COMPARE_WITH_TIMEOUT(view.loadedImageCount(), 6, 30000);
    QCOMPARE(headerValues(m_site, QStringLiteral("/user-attachments/a.png"), "authorization"), QList<QByteArray>{"Bearer gho_images"});
    QCOMPARE(headerValues(m_images, QStringLiteral("/b.png"), "authorization"), QList<QByteArray>{"Bearer gho_images"});
    // Not under a prefix: fetched without the token; after a hop to another host, the token stays behind.
    QCOMPARE(headerValues(m_other, QStringLiteral("/public.png"), "authorization"), QList<QByteArray>{QByteArray()});
    QCOMPARE(headerValues(m_other, QStringLiteral("/landed.png"), "authorization"), QList<QByteArray>{QByteArray()});

    // The wide picture is narrowed to the column with its proportions; the small ones keep their size.
    const QList<QTextImageFormat> formats = images(view.document());
    // Seven image formats: the refused picture still sits in the document as an image, although it
    // was never fetched.
    QCOMPARE(formats.size(), 7);
    for (const QTextImageFormat &format : formats) {
        if (format.name().contains(u"wide")) {
            QVERIFY2(format.width() <= view.viewport()->width(), qPrintable(QString::number(format.width())));
            // Scaling keeps the 20:1 ratio, so the height times 20 rounds to the width; a width of
            // 380 needs a height of 19.
            QCOMPARE(qRound(format.height() * 20), qRound(format.width()));
        } else if (format.name().contains(u"a.png")) {
            QCOMPARE(format.width(), 4.0);
        }
    }
    // formats.first() is the 4-pixel a.png, the first picture in document order, so the content
    // must at least be that tall.
    QVERIFY(view.contentHeight() >= formats.first().height());

    // The hand-written one was refused before any download; the same picture elsewhere is fetched
    // once for the process, so a second view asks no host again.
    QCOMPARE(headerValues(m_other, QStringLiteral("/public.png"), "authorization").size(), 1);
    // With the log cleared, any fetch of a.png by the second view would show up; an empty log
    // means it was served from the copy already loaded.
    m_site.clearRequests();
    SelfSizingMarkdownView again;
    again.resize(400, 50);
    again.show();
    again.setMarkdown(QStringLiteral("![a](%1/user-attachments/a.png)").arg(site), AppTheme::defaultDark());
    QTRY_COMPARE_WITH_TIMEOUT(again.loadedImageCount(), 1, 30000);
    QVERIFY(m_site.requests().isEmpty());
}

void SelfSizingMarkdownViewTest::onlyWebAndMailLinksLeave_data()
{
    // href is the text written in the markdown, announced is the URL linkClicked must carry, and
    // leaves says whether the recorder should have opened it.
    QTest::addColumn<QString>("href");
    QTest::addColumn<QUrl>("announced");
    QTest::addColumn<bool>("leaves");
    const QUrl root = PRBodyMarkdownView::siteRoot();
    QTest::newRow("https") << "https://example.com/docs" << QUrl("https://example.com/docs") << true;
    QTest::newRow("http") << "http://example.com/a" << QUrl("http://example.com/a") << true;
    // A path-only href is resolved against the site root, so the announced URL is absolute.
    QTest::newRow("relative to the site") << "/acme/widgets/pull/5" << root.resolved(QUrl("/acme/widgets/pull/5"))
                                          << true;
    QTest::newRow("mail") << "mailto:dev@example.com" << QUrl("mailto:dev@example.com") << true;
    // The last three rows are still announced through linkClicked but must never be opened.
    QTest::newRow("file") << "file:///etc/passwd" << QUrl("file:///etc/passwd") << false;
    QTest::newRow("ftp") << "ftp://example.com/x" << QUrl("ftp://example.com/x") << false;
    QTest::newRow("custom scheme") << "x-custom://run" << QUrl("x-custom://run") << false;
}

void SelfSizingMarkdownViewTest::onlyWebAndMailLinksLeave()
{
    QFETCH(QString, href);
    QFETCH(QUrl, announced);
    QFETCH(bool, leaves);
    // Every scheme used by the rows is registered with the recorder, so an empty recorder.opened
    // can only come from the view declining the URL.
    RecordingBrowser recorder({"http", "https", "mailto", "file", "ftp", "x-custom"});
    SelfSizingMarkdownView view;
    view.resize(400, 50);
    view.show();
    // Clicking before the window is exposed would hit a layout that cursorRect cannot yet place.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setMarkdown(QStringLiteral("Read [the link](%1) now.").arg(href), AppTheme::defaultDark());
    QSignalSpy clicked(&view, &SelfSizingMarkdownView::linkClicked);
    // A real click on the words of the link.
    const QTextCursor words = view.document()->find(QStringLiteral("the link"));
    QVERIFY(!words.isNull());
    QTextCursor middle(view.document());
    // The middle of the match lies inside the link: "Read " puts "the link" at 5 to 13, so the
    // click lands at position 9.
    middle.setPosition((words.selectionStart() + words.selectionEnd()) / 2);
    // cursorRect gives viewport coordinates, which is where the mouse event is delivered.
    const QPoint at = view.cursorRect(middle).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, 10000);
    QCOMPARE(clicked.first().first().toUrl(), announced);
    // Refused rows expect an empty list even though linkClicked fired for them.
    QCOMPARE(recorder.opened, leaves ? QList<QUrl>{announced} : QList<QUrl>{});
}

void SelfSizingMarkdownViewTest::heightFollowsTheContentAndTheWidth()
{
    SelfSizingMarkdownView view;
    // A 10-pixel height is shorter than any line, so the check that follows proves the view grows
    // to its content instead of keeping the size it was given.
    view.resize(600, 10);
    view.show();
    view.setMarkdown(QStringLiteral("One line."), AppTheme::defaultDark());
    const int oneLine = view.contentHeight();
    QVERIFY(oneLine > 0);
    QCOMPARE(view.height(), oneLine);
    // Five paragraphs are taller; the same text in a narrow column wraps and grows again.
    QString longer;
    for (int i = 0; i < 5; ++i)
        longer += QStringLiteral("Paragraph %1 with words enough to wrap in a narrow column of text.\n\n").arg(i);
    view.setMarkdown(longer, AppTheme::defaultDark());
    const int wide = view.contentHeight();
    // Five paragraphs with gaps between them must be taller than four single lines.
    QVERIFY2(wide > 4 * oneLine, qPrintable(QStringLiteral("%1 vs %2").arg(wide).arg(oneLine)));
    view.resize(150, view.height());
    // Reflow after the narrowing is not synchronous, so the check polls for up to 10 seconds until
    // the height exceeds the wide layout.
    QTRY_VERIFY_WITH_TIMEOUT(view.contentHeight() > wide, 10000);
    QCOMPARE(view.height(), view.contentHeight());
    // The body never scrolls itself.
    QCOMPARE(view.verticalScrollBar()->maximum(), 0);
}

CORVANE_TEST_MAIN(SelfSizingMarkdownViewTest)
#include "SelfSizingMarkdownViewTest.moc"

/*
 * Drives WebView through QtWebEngine: loading HTML with showHtml, reading the page with JavaScript
 * run in the application world, and sending pointer and wheel input to the widget that renders the
 * page. The tests check that page scripts and inline handlers do not run, that very large pages
 * load through the view's own scheme, and that a view set to fit its content takes the page
 * height. They also check that link clicks are announced but only web and mail addresses reach the
 * desktop, and that wheel events pass to an enclosing scroll area.
 */
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "Platform/Widgets/WebView.h"
#include "support/RecordingBrowser.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::RecordingBrowser;

namespace {

// Runs a script in the application world (the only one that runs) and returns its value.
QVariant evaluate(WebView &view, const QString &script)
{
    QVariant result;
    bool done = false;
    view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    // A timeout is only logged, and the returned QVariant is then invalid.
    if (!QTest::qWaitFor([&] { return done; }, 30000))
        qWarning("script did not answer");
    return result;
}

bool load(WebView &view, const QString &html, const QUrl &root = {})
{
    QSignalSpy loaded(&view, &WebView::pageLoaded);
    view.showHtml(html, root);
    // The spy is created before showHtml so that the pageLoaded signal cannot be missed. Its first
    // argument tells whether the load succeeded.
    return loaded.wait(60000) && loaded.first().first().toBool();
}

QWidget *renderWidget(WebView &view)
{
    // Input goes to the focus proxy when the view has one, since that is the widget that receives
    // the engine's events.
    QWidget *proxy = view.focusProxy();
    return proxy ? proxy : &view;
}

} // namespace

class WebViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pageScriptNeverRuns();
    void largePagesLoadThroughTheScheme();
    void fittedViewTakesItsContentHeight();
    void onlyWebAndMailLinksReachTheDesktop();
    void wheelScrollsTheEnclosingArea();
};

void WebViewTest::pageScriptNeverRuns()
{
    WebView view;
    view.resize(400, 300);
    view.show();
    QVERIFY(load(view,
                 QStringLiteral("<html><head><title>before</title></head><body><p id=x>text</p>"
                                "<script>document.title = 'ran';</script>"
                                "<img src=x onerror=\"document.title='ran'\"></body></html>")));
    // The title stays "before", which shows that neither the script block nor the onerror handler
    // ran.
    QCOMPARE(evaluate(view, QStringLiteral("document.title")).toString(), QStringLiteral("before"));
    QCOMPARE(evaluate(view, QStringLiteral("document.getElementById('x').textContent")).toString(),
             QStringLiteral("text"));
}

void WebViewTest::largePagesLoadThroughTheScheme()
{
    WebView view;
    view.resize(400, 300);
    view.show();
    QString html = QStringLiteral("<html><head></head><body>");
    const QString paragraph = QStringLiteral("<p>") + QString(1000, QLatin1Char('a')) + QStringLiteral("</p>");
    // Paragraphs of 1007 characters are added until the page passes 3 MiB, which is large enough
    // to be loaded through kPageScheme.
    while (html.size() < 3 * 1024 * 1024)
        html += paragraph;
    html += QStringLiteral("<a id=end href=\"docs/page\">end</a></body></html>");
    QVERIFY(load(view, html, QUrl(QStringLiteral("https://example.com/owner/repo/"))));
    QCOMPARE(view.url().scheme(), QString::fromLatin1(WebView::kPageScheme));
    QCOMPARE(evaluate(view, QStringLiteral("document.querySelectorAll('p').length")).toInt(),
             int(html.count(QStringLiteral("<p>"))));
    // Relative addresses still resolve against the site root.
    QCOMPARE(evaluate(view, QStringLiteral("document.getElementById('end').href")).toString(),
             QStringLiteral("https://example.com/owner/repo/docs/page"));

    // A small page afterwards goes back to an inline load.
    QVERIFY(load(view, QStringLiteral("<p>small</p>")));
    QVERIFY(view.url().scheme() != QString::fromLatin1(WebView::kPageScheme));
}

void WebViewTest::fittedViewTakesItsContentHeight()
{
    WebView view;
    view.setFitsContent(true);
    view.resize(300, 50);
    view.show();
    QSignalSpy heights(&view, &WebView::contentHeightChanged);
    QVERIFY(load(view, QStringLiteral("<body style=\"margin:0\"><div style=\"height:640px\">tall</div></body>")));
    // The view is resized to 50 pixels high, but with fitting on, its own height must grow to the
    // 640-pixel content.
    QTRY_COMPARE_WITH_TIMEOUT(view.contentHeight(), 640, 30000);
    QCOMPARE(view.height(), 640);
}

void WebViewTest::onlyWebAndMailLinksReachTheDesktop()
{
    // Every scheme a link could name goes to the recorder, so an address the engine handed to the
    // desktop by itself would show up here as well as one the view passed on.
    RecordingBrowser recorder({"http", "https", "mailto", "file", "ftp", "javascript", "cvghimage", "data", "x-custom"});

    // Every link is announced. Web and mail addresses reach the desktop; the rest (those the engine
    // cannot load itself, ftp and an unknown scheme, take its external-protocol path) neither reach
    // it nor navigate the page.
    struct Link
    {
        QUrl url;
        bool external;
    };
    // The flag marks the links expected to be opened on the desktop. The other links must still be
    // announced through linkClicked.
    const QList<Link> links = {
        {QUrl(QStringLiteral("https://example.com/a")), true},
        {QUrl(QStringLiteral("http://example.com/b")), true},
        {QUrl(QStringLiteral("mailto:someone@example.com")), true},
        {QUrl(QStringLiteral("ftp://example.com/f")), false},
        {QUrl(QStringLiteral("x-custom://run/something")), false},
        {QUrl(QStringLiteral("file:///etc/passwd")), false},
        {QUrl(QStringLiteral("https://example.com/end")), true},
    };
    QList<QUrl> external;
    QList<QUrl> all;
    QString html = QStringLiteral("<body style=\"margin:0\">");
    for (const Link &link : links) {
        html += QStringLiteral("<a style=\"display:block;height:40px\" href=\"%1\">link</a>")
                    .arg(link.url.toString(QUrl::FullyEncoded));
        if (link.external)
            external << link.url;
        all << link.url;
    }
    html += QStringLiteral("</body>");

    WebView view;
    view.resize(300, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(load(view, html, QUrl(QStringLiteral("https://example.com/"))));
    QSignalSpy clicked(&view, &WebView::linkClicked);
    const auto clickedUrls = [&] {
        QList<QUrl> urls;
        for (const QList<QVariant> &args : std::as_const(clicked))
            urls << args.first().toUrl();
        return urls;
    };

    // Once with the pointer (a user gesture), once from script (none): the engine takes different
    // paths for schemes it cannot load itself, and both must end with the view.
    for (const bool byPointer : {true, false}) {
        clicked.clear();
        recorder.opened.clear();
        for (qsizetype i = 0; i < links.size(); ++i) {
            if (byPointer) {
                const QVariantList centre =
                    evaluate(view, QStringLiteral("(function () { var r = document.querySelectorAll('a')[%1]"
                                                  ".getBoundingClientRect(); return [r.left + r.width / 2,"
                                                  " r.top + r.height / 2]; })()")
                                       .arg(i))
                        .toList();
                QCOMPARE(centre.size(), 2);
                QTest::mouseClick(renderWidget(view), Qt::LeftButton, {},
                                  QPoint(centre.at(0).toInt(), centre.at(1).toInt()));
            } else {
                evaluate(view, QStringLiteral("document.querySelectorAll('a')[%1].click()").arg(i));
            }
            // Waits until this link is announced before clicking the next, so that announcements
            // keep the order of the list.
            QVERIFY2(QTest::qWaitFor([&] { return clickedUrls().contains(links.at(i).url); }, 30000),
                     qPrintable(links.at(i).url.toString() + (byPointer ? " (pointer)" : " (script)")));
        }
        QCOMPARE(clickedUrls(), all);
        QCOMPARE(recorder.opened, external);
        // The view never navigated away.
        QCOMPARE(evaluate(view, QStringLiteral("document.querySelectorAll('a').length")).toInt(), int(links.size()));
    }
}

void WebViewTest::wheelScrollsTheEnclosingArea()
{
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *view = new WebView;
    view->setFitsContent(true);
    layout->addWidget(view);
    auto *filler = new QWidget;
    filler->setFixedHeight(2000);
    layout->addWidget(filler);
    area.setWidget(content);
    area.resize(400, 300);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QVERIFY(load(*view, QStringLiteral("<body><div style=\"height:200px\">x</div></body>")));
    QTRY_VERIFY_WITH_TIMEOUT(view->contentHeight() > 100, 30000);

    QWidget *target = renderWidget(*view);
    QCOMPARE(area.verticalScrollBar()->value(), 0);
    const QPoint at(20, 20);
    // An angle delta of -120 is one notch downward. The fitted view has nothing to scroll itself.
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
    // The area must have scrolled by the time sendEvent returns, with no waiting.
    QVERIFY(area.verticalScrollBar()->value() > 0);
}

CORVANE_TEST_MAIN(WebViewTest)
#include "WebViewTest.moc"

#include <QApplication>
#include <QDesktopServices>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "Platform/Widgets/WebView.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Collects the addresses the desktop was asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

// Runs a script in the application world (the only one that runs) and returns its value.
QVariant evaluate(WebView &view, const QString &script)
{
    QVariant result;
    bool done = false;
    view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 30000))
        qWarning("script did not answer");
    return result;
}

bool load(WebView &view, const QString &html, const QUrl &root = {})
{
    QSignalSpy loaded(&view, &WebView::pageLoaded);
    view.showHtml(html, root);
    return loaded.wait(60000) && loaded.first().first().toBool();
}

QWidget *renderWidget(WebView &view)
{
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
    QTRY_COMPARE_WITH_TIMEOUT(view.contentHeight(), 640, 30000);
    QCOMPARE(view.height(), 640);
}

void WebViewTest::onlyWebAndMailLinksReachTheDesktop()
{
    UrlRecorder recorder;
    for (const char *scheme : {"http", "https", "mailto", "file", "ftp", "javascript", "cvghimage", "data"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");

    const QList<QUrl> links = {
        QUrl(QStringLiteral("https://example.com/a")), QUrl(QStringLiteral("http://example.com/b")),
        QUrl(QStringLiteral("file:///etc/passwd")),
        QUrl(QStringLiteral("cvghimage://img/x")),
    };
    QString html = QStringLiteral("<body style=\"margin:0\">");
    for (qsizetype i = 0; i < links.size(); ++i)
        html += QStringLiteral("<a style=\"display:block;height:40px\" href=\"%1\">link</a>")
                    .arg(links.at(i).toString(QUrl::FullyEncoded));
    html += QStringLiteral("</body>");

    WebView view;
    view.resize(300, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(load(view, html, QUrl(QStringLiteral("https://example.com/"))));
    QSignalSpy clicked(&view, &WebView::linkClicked);
    for (qsizetype i = 0; i < links.size(); ++i) {
        // A click as the page sees one (the offscreen platform has no real pointer).
        evaluate(view, QStringLiteral("document.querySelectorAll('a')[%1].click()").arg(i));
        QVERIFY2(clicked.wait(30000) || clicked.size() > i, qPrintable(links.at(i).toString()));
    }
    QCOMPARE(clicked.size(), links.size());
    for (qsizetype i = 0; i < links.size(); ++i)
        QCOMPARE(clicked.at(i).first().toUrl(), links.at(i));
    QCOMPARE(recorder.opened, links.mid(0, 2));
    // The view never navigated away.
    QCOMPARE(evaluate(view, QStringLiteral("document.querySelectorAll('a').length")).toInt(), int(links.size()));

    for (const char *scheme : {"http", "https", "mailto", "file", "ftp", "javascript", "cvghimage", "data"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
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
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
    QVERIFY(area.verticalScrollBar()->value() > 0);
}

CORVANE_TEST_MAIN(WebViewTest)
#include "WebViewTest.moc"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "Views/PullRequests/GitHubImageSchemeHandler.h"
#include "Views/PullRequests/PRBodyMarkdownView.h"
#include "support/FakeHttpServer.h"
#include "support/FakeImageHost.h"
#include "support/PageScript.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;


// Rendered descriptions with the real web engine, two stand-in image hosts and a third one
// the token must never reach.
class PRBodyMarkdownViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void rewriteRoundTrip_data();
    void rewriteRoundTrip();
    void onlyAllowedAddressesAreFetched_data();
    void onlyAllowedAddressesAreFetched();
    void tokenGoesOnlyToThePrivatePrefixes();
    void activeContentIsDropped();
    void reloadsOnlyOnChange();

private:
    FakeHttpServer m_site;   // the hosted-Git site: "user-attachments/"
    FakeHttpServer m_images; // the private image host
    FakeHttpServer m_other;  // anyone else
};

// The site and private image base URLs point at the fake servers, so their addresses become the
// two prefixes that get the token.
void PRBodyMarkdownViewTest::initTestCase()
{
    GitHubService::setWebBaseUrl(m_site.baseUrl());
    GitHubService::setPrivateImageBaseUrl(m_images.baseUrl());
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_images")).has_value());
    m_site.on("GET", QStringLiteral("/user-attachments/a.png"), pngResponse(4, 4));
    // away.png lives under the attachment prefix but redirects to the third host; the test checks
    // that the token is not carried along on the redirect.
    m_site.on("GET", QStringLiteral("/user-attachments/away.png"),
              FakeHttpServer::redirect(QUrl(m_other.baseUrl().toString() + QStringLiteral("/landed.png"))));
    m_images.on("GET", QStringLiteral("/b.png"), pngResponse(4, 4));
    m_other.on("GET", QStringLiteral("/landed.png"), pngResponse(4, 4));
    m_other.on("GET", QStringLiteral("/public.png"), pngResponse(4, 4));
}

void PRBodyMarkdownViewTest::rewriteRoundTrip_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("rewritten"); // the addresses that go through the scheme
    // The address mixes a non-ASCII letter, a space, "&" and an escape, so the round trip must
    // encode and then decode the value without changing it.
    const QString a = QStringLiteral("https://site.test/user-attachments/assets/ü 1.png?x=1&y=%20");
    const QString b = QStringLiteral("https://img.test/u/2.png");
    QTest::newRow("two private images, text between kept")
        << QStringLiteral("<p><img src=\"%1\"> and <img src=\"%2\"></p>").arg(a, b) << QStringList{a, b};
    // Only double-quoted, lower-case src attributes are rewritten; both forms here must come out
    // exactly as they went in.
    QTest::newRow("single quotes and upper case stay")
        << QStringLiteral("<img src='%1'><IMG SRC=\"%1\">").arg(a) << QStringList{};
    QTest::newRow("another host stays") << QStringLiteral("<img src=\"https://evil.test/user-attachments/x\">")
                                        << QStringList{};
    // "siteXtest" differs from "site.test" by one character, so the prefix check must compare the
    // whole host.
    QTest::newRow("a look-alike host stays") << QStringLiteral("<img src=\"https://siteXtest/user-attachments/x\">")
                                             << QStringList{};
}

void PRBodyMarkdownViewTest::rewriteRoundTrip()
{
    QFETCH(QString, html);
    QFETCH(QStringList, rewritten);
    const QStringList prefixes{QStringLiteral("https://site.test/user-attachments/"), QStringLiteral("https://img.test/")};
    const QString out = GitHubImageSchemeHandler::rewritingPrivateImageSources(html, prefixes);
    QStringList found;
    // Finds each rewritten source and pulls out its "u" parameter, fully decoded, to compare with
    // the original address.
    static const QRegularExpression scheme(QStringLiteral("src=\"(cvghimage://image\\?u=[^\"]+)\""));
    for (auto it = scheme.globalMatch(out); it.hasNext();) {
        const QUrl url(it.next().captured(1));
        const auto address = QUrlQuery(url).queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded);
        found.append(address);
    }
    QCOMPARE(found, rewritten);
    // When nothing is under a prefix, the HTML must come back exactly as it went in.
    if (rewritten.isEmpty())
        QCOMPARE(out, html);
    // The text between the images must survive the rewrite.
    QVERIFY(out.contains(QStringLiteral(" and ")) || !html.contains(QStringLiteral(" and ")));
}

void PRBodyMarkdownViewTest::onlyAllowedAddressesAreFetched_data()
{
    QTest::addColumn<QString>("u");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("attachment") << "https://site.test/user-attachments/a.png" << true;
    QTest::newRow("private image host") << "https://img.test/x/y.png" << true;
    QTest::newRow("another host") << "https://evil.test/user-attachments/a.png" << false;
    QTest::newRow("plain http") << "http://site.test/user-attachments/a.png" << false;
    QTest::newRow("site outside attachments") << "https://site.test/settings/tokens" << false;
    // The path starts with the prefix as text but leaves it once ".." is resolved, so it must be
    // refused.
    QTest::newRow("dot segments out of the prefix") << "https://site.test/user-attachments/../settings" << false;
    QTest::newRow("another port") << "https://site.test:444/user-attachments/a.png" << false;
    QTest::newRow("user info") << "https://x@site.test/user-attachments/a.png" << false;
    QTest::newRow("not an address") << "::" << false;
    // An address equal to the prefix, with nothing after it, is refused.
    QTest::newRow("the prefix alone") << "https://img.test/" << false;
}

void PRBodyMarkdownViewTest::onlyAllowedAddressesAreFetched()
{
    QFETCH(QString, u);
    QFETCH(bool, allowed);
    const QStringList prefixes{QStringLiteral("https://site.test/user-attachments/"), QStringLiteral("https://img.test/")};
    QUrl request(QStringLiteral("cvghimage://image"));
    QUrlQuery query;
    // The address goes in the "u" parameter percent-encoded, the same way a rewritten source
    // carries it.
    query.addQueryItem(QStringLiteral("u"), QString::fromLatin1(QUrl::toPercentEncoding(u)));
    request.setQuery(query);
    QCOMPARE(GitHubImageSchemeHandler::allowedImageAddress(request, prefixes).has_value(), allowed);
    // A scheme address with no "u" parameter yields no address at all.
    QVERIFY(!GitHubImageSchemeHandler::allowedImageAddress(QUrl(QStringLiteral("cvghimage://image")), prefixes));
}

void PRBodyMarkdownViewTest::tokenGoesOnlyToThePrivatePrefixes()
{
    PRBodyMarkdownView view;
    view.resize(500, 100);
    view.show();
    const QString site = m_site.baseUrl().toString();
    const QString markdown = QStringLiteral("![a](%1/user-attachments/a.png)\n\n![b](%2/b.png)\n\n![c](%3/public.png)\n\n"
                                            "![d](%1/user-attachments/away.png)")
                                 .arg(site, m_images.baseUrl().toString(), m_other.baseUrl().toString());
    QSignalSpy loaded(&view, &WebView::pageLoaded);
    view.setMarkdown(markdown, AppTheme::defaultDark());
    QVERIFY(loaded.wait(60000));
    // Every image has arrived (a broken one has no natural width).
    QTRY_COMPARE_WITH_TIMEOUT(
        evaluate(&view, QStringLiteral("Array.from(document.images).filter(i => i.naturalWidth > 0).length")).toInt(), 4,
        30000);
    QCOMPARE(headerValues(m_site, QStringLiteral("/user-attachments/a.png"), "authorization"), QList<QByteArray>{"Bearer gho_images"});
    QCOMPARE(headerValues(m_images, QStringLiteral("/b.png"), "authorization"), QList<QByteArray>{"Bearer gho_images"});
    // Not under a prefix: loaded by the page itself, without the token.
    QCOMPARE(headerValues(m_other, QStringLiteral("/public.png"), "authorization"), QList<QByteArray>{QByteArray()});
    // A redirect to another host: the token stays behind.
    QTRY_VERIFY_WITH_TIMEOUT(!headerValues(m_other, QStringLiteral("/landed.png"), "authorization").isEmpty(), 30000);
    QCOMPARE(headerValues(m_other, QStringLiteral("/landed.png"), "authorization"), QList<QByteArray>{QByteArray()});

    // An address a comment writes into the scheme by hand is refused: nothing is fetched.
    m_other.clearRequests();
    QSignalSpy again(&view, &WebView::pageLoaded);
    // Markup passed straight to showHtml is not rewritten; this source names the third host, so
    // the handler must refuse it.
    view.showHtml(QStringLiteral("<img id=x src=\"cvghimage://image?u=%1\">")
                      .arg(QString::fromLatin1(QUrl::toPercentEncoding(m_other.baseUrl().toString() + "/public.png"))),
                  PRBodyMarkdownView::siteRoot());
    QVERIFY(again.wait(60000));
    QCOMPARE(evaluate(&view, QStringLiteral("document.getElementById('x').naturalWidth")).toInt(), 0);
    // The request log was cleared just before, so an empty log means the refused address was never
    // fetched.
    QVERIFY(m_other.requests().isEmpty());
}

void PRBodyMarkdownViewTest::activeContentIsDropped()
{
    // The whole element is dropped, its inner content too, whatever the letter case: "inner" and
    // the form's input are gone, so only the letters between the elements are left.
    QCOMPARE(PRBodyMarkdownView::droppingActiveElements(
                 QStringLiteral("a<script>x()</script>b<IFRAME src=y></iframe>c<embed src=z>d<form action=q><input></form>e"
                                "<object data=o>inner</object>f")),
             QStringLiteral("abcdef"));
    PRBodyMarkdownView view;
    view.resize(500, 100);
    view.show();
    QSignalSpy loaded(&view, &WebView::pageLoaded);
    view.setMarkdown(QStringLiteral("Hi\n\n<script>document.title='ran'</script>\n\n<iframe src=\"https://x\"></iframe>\n\n"
                                    "<img src=x onerror=\"document.title='ran'\">"),
                     AppTheme::defaultDark());
    QVERIFY(loaded.wait(60000));
    QCOMPARE(evaluate(&view, QStringLiteral("document.querySelectorAll('script,iframe,object,embed,form').length")).toInt(), 0);
    // Neither the script nor the onerror handler may have run; both would have set the title to
    // "ran".
    QVERIFY(evaluate(&view, QStringLiteral("document.title")).toString() != QStringLiteral("ran"));
    // The page still lays out its remaining text ("Hi"), so the content height becomes greater
    // than 0.
    QTRY_VERIFY_WITH_TIMEOUT(view.contentHeight() > 0, 30000);
}

void PRBodyMarkdownViewTest::reloadsOnlyOnChange()
{
    PRBodyMarkdownView view;
    view.resize(300, 100);
    view.show();
    QSignalSpy loaded(&view, &WebView::pageLoaded);
    view.setMarkdown(QStringLiteral("# One"), AppTheme::defaultDark());
    QVERIFY(loaded.wait(60000));
    // The same markdown and theme again must not reload, while a new theme does; that gives
    // exactly two loads.
    view.setMarkdown(QStringLiteral("# One"), AppTheme::defaultDark());
    view.setMarkdown(QStringLiteral("# One"), AppTheme::nord());
    QVERIFY(loaded.wait(60000));
    QCOMPARE(loaded.size(), 2);
}

CORVANE_TEST_MAIN(PRBodyMarkdownViewTest)
#include "PRBodyMarkdownViewTest.moc"

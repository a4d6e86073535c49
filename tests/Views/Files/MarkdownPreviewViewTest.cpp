/*
 * Exercises the Markdown preview web view end to end: loading pages, patching the body when the
 * text changes, keeping the scroll place, applying zoom and theme, routing clicked links and
 * limiting which pictures load. The helpers wait for isPageReady, run script in the page through
 * evaluate(), and read back the body, the text or the scroll fraction. Temporary directories serve
 * as a repository holding files, pictures and symbolic links to outside files. showReadme places
 * the text at docs/README.md inside that repository, so relative addresses resolve against that
 * folder. DesktopRecorder catches every address the view hands to the desktop, so nothing is
 * launched and each address can be checked.
 */
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Models/AppTheme.h"
#include "Platform/AppNotifications.h"
#include "Views/Files/MarkdownPreviewView.h"
#include "support/FileFixtures.h"
#include "support/PageScript.h"
#include "support/PngImage.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Records every address handed to the desktop, whatever its scheme.
class DesktopRecorder : public QObject
{
    Q_OBJECT
public:
    // Registering this object for each scheme makes QDesktopServices::openUrl call open() with the
    // address instead of starting another program. The list also holds schemes the view must
    // refuse, so a refused link that still reached the desktop would be recorded.
    DesktopRecorder()
    {
        for (const QString &scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Unregisters every scheme so later code gets the default handlers back.
    ~DesktopRecorder() override
    {
        for (const QString &scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }
    static QStringList schemes() { return {"http", "https", "mailto", "file", "ftp", "javascript", "cvrepo", "x-custom"}; }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

bool waitReady(MarkdownPreviewView &view)
{
    // Polls the ready flag for up to a minute while events run; false means the page never became
    // ready.
    return QTest::qWaitFor([&] { return view.isPageReady(); }, 60000);
}

// The body's markup; the line feed a full page has after its body (the parser moves it into the
// body) is not part of it.
QString bodyOf(MarkdownPreviewView &view)
{
    return evaluate(&view, QStringLiteral("document.body.innerHTML.replace(/\\n$/, '')")).toString();
}

double pageFraction(MarkdownPreviewView &view)
{
    // Gives the scroll place as a share of the scrollable height. A 2400 px page in a 400 px
    // window has 2000 px to scroll, so scrollY 1000 reads 0.5. A page no taller than the window
    // gives -1, which fails every closeness check against a real fraction.
    return evaluate(&view, QStringLiteral("(function() { var max = document.documentElement.scrollHeight - "
                                          "window.innerHeight; return max > 0 ? window.scrollY / max : -1; })()"))
        .toDouble();
}

// Shows the text as "docs/README.md" of the repository, until the page is ready.
bool showReadme(MarkdownPreviewView &view, const QTemporaryDir &repo, const QString &markdown)
{
    // The location is set before the text so that its links and pictures resolve against
    // docs/README.md in the repository.
    view.resize(500, 400);
    view.show();
    view.setDocumentLocation(repo.filePath(u"docs/README.md"_qs), repo.path());
    view.setMarkdownText(markdown);
    return waitReady(view);
}

QString longText(int paragraphs)
{
    // A heading, the given number of numbered paragraphs, and a last heading with a line under it.
    // With 200 paragraphs the page is far taller than the 400 px window, which leaves room to
    // scroll.
    QString text = QStringLiteral("# Top\n\n");
    for (int i = 0; i < paragraphs; ++i)
        text += QStringLiteral("Paragraph %1 of a long page\n\n").arg(i);
    return text + QStringLiteral("## Last Part\n\nThe end\n");
}

} // namespace

class MarkdownPreviewViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void patchedBodyEqualsAFullLoad();
    void textSetWhileLoadingIsShownWhenTheLoadEnds();
    void keepsTheScrollPlace();
    void zoomAndThemeChanges();
    void linksGoTheirOwnWay();
    void picturesLoadFromInsideTheRepositoryOnly();
};

void MarkdownPreviewViewTest::patchedBodyEqualsAFullLoad()
{
    // Quotes, backslashes, CR LF, a script-carrying picture and a raw script line: a body
    // patch shows exactly what a fresh page of the same text shows, and no page script runs.
    const QStringList texts = {
        u"It's a \\\"quoted\\\" path C:\\\\dir\\\\file and 'single' quotes"_qs,
        u"# Title\r\n\r\nLine one\r\nLine two\r\n- [x] done\r\n```\r\nkept\r\nlines\r\n```\r\n"_qs,
        u"<img src=x onerror=\"document.title='ran'\">\n<script>document.title='ran'</script>\n"
        "![p](a\"onerror=\"document.title='ran')\n"_qs,
        u"| a | b |\n|---|---|\n| 1 | 2 |\n```\ncode \\n with ' and \\\\\n```\n"_qs,
    };
    MarkdownPreviewView patched(u"first"_qs, AppTheme::find(u"nord"_qs));
    patched.resize(500, 400);
    patched.show();
    QVERIFY(waitReady(patched));
    // A marker that the scripts inside the texts would overwrite with 'ran'; it must survive every
    // patch.
    evaluate(&patched, QStringLiteral("document.title = 'before'"));
    for (const QString &text : texts) {
        // A fresh spy for each text, so wait() sees this text's patch and not an earlier one.
        QSignalSpy applied(&patched, &MarkdownPreviewView::bodyApplied);
        patched.setMarkdownText(text);
        QVERIFY(applied.wait(30000));
        // A separate view loads the same text as a full page, giving the reference markup for the
        // patched body.
        MarkdownPreviewView fresh(text, AppTheme::find(u"nord"_qs));
        fresh.resize(500, 400);
        fresh.show();
        QVERIFY(waitReady(fresh));
        QCOMPARE(bodyOf(patched), bodyOf(fresh));
        // No element carries a handler or is a script.
        QVERIFY2(!evaluate(&patched, QStringLiteral("document.querySelector('script') != null || Array.prototype.some.call("
                                                     "document.querySelectorAll('*'), function(e) { return Array.prototype"
                                                     ".some.call(e.attributes, function(a) { return /^on/i.test(a.name); "
                                                     "}); })"))
                      .toBool(),
                 qPrintable(bodyOf(patched)));
    }
    QCOMPARE(evaluate(&patched, QStringLiteral("document.title")).toString(), u"before"_qs);

    // The same text again, or one that renders the same, sends no patch.
    QSignalSpy applied(&patched, &MarkdownPreviewView::bodyApplied);
    patched.setMarkdownText(texts.last());
    QCOMPARE(applied.size(), 0);
}

void MarkdownPreviewViewTest::textSetWhileLoadingIsShownWhenTheLoadEnds()
{
    MarkdownPreviewView view(u"first text"_qs, AppTheme::find(u"nord"_qs));
    view.resize(500, 400);
    view.show();
    // Right after show the first page is still loading, so the next text arrives during the load.
    QVERIFY(!view.isPageReady());
    view.setMarkdownText(u"second text"_qs);
    QVERIFY(waitReady(view));
    QTRY_VERIFY_WITH_TIMEOUT(pageText(&view).contains(u"second text"_qs), 30000);
    // The first text must be gone once the queued one shows.
    QVERIFY(!pageText(&view).contains(u"first text"_qs));
}

void MarkdownPreviewViewTest::keepsTheScrollPlace()
{
    // A place given before the page exists is restored once it has loaded.
    MarkdownPreviewView view(longText(200), AppTheme::find(u"nord"_qs));
    view.resize(500, 400);
    view.setScrollFraction(0.5);
    view.show();
    QVERIFY(waitReady(view));
    // A tolerance of 0.02 of the scrollable height allows for whole-pixel scroll positions.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(pageFraction(view) - 0.5) < 0.02, 30000);

    // The user's scrolling is reported.
    QSignalSpy reported(&view, &MarkdownPreviewView::scrollFractionChanged);
    // Scrolling by script acts as the user's scrolling; the view must report it through
    // scrollFractionChanged.
    evaluate(&view, QStringLiteral("window.scrollTo(0, document.documentElement.scrollHeight)"));
    QTRY_VERIFY_WITH_TIMEOUT(!reported.isEmpty() && reported.last().first().toDouble() > 0.99, 30000);
    // The view's own fraction must match the last value it reported.
    QCOMPARE(view.scrollFraction(), reported.last().first().toDouble());

    // Typing elsewhere patches the body in place: the page does not jump to the top.
    view.setScrollFraction(0.25);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(pageFraction(view) - 0.25) < 0.02, 30000);
    QSignalSpy applied(&view, &MarkdownPreviewView::bodyApplied);
    // The extra line changes the rendered body, so a patch must arrive and the place must stay at
    // 0.25.
    view.setMarkdownText(longText(200) + u"One more line\n"_qs);
    QVERIFY(applied.wait(30000));
    QVERIFY(std::abs(pageFraction(view) - 0.25) < 0.02);

    // Hidden and shown again (the raw text was on screen meanwhile): back at the owner's place.
    view.hide();
    // Set while hidden; showing again must restore 0.75, not the 0.25 the page last had.
    view.setScrollFraction(0.75);
    view.show();
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(pageFraction(view) - 0.75) < 0.02, 30000);

    // A page shorter than the window reads as the top.
    MarkdownPreviewView shortPage(u"short"_qs, AppTheme::find(u"nord"_qs));
    shortPage.resize(500, 400);
    shortPage.setScrollFraction(0.4);
    shortPage.show();
    QVERIFY(waitReady(shortPage));
    // Although 0.4 was asked for, a page with nothing to scroll reports 0.
    QTRY_COMPARE_WITH_TIMEOUT(shortPage.scrollFraction(), 0.0, 30000);
}

void MarkdownPreviewViewTest::zoomAndThemeChanges()
{
    // The third argument sets the starting zoom, read back below as 1.25.
    MarkdownPreviewView view(longText(100), AppTheme::find(u"nord"_qs), 1.25);
    view.resize(500, 400);
    view.show();
    QVERIFY(waitReady(view));
    QCOMPARE(view.zoomFactor(), 1.25);

    // Zoom alone never reloads.
    QSignalSpy started(view.page(), &QWebEnginePage::loadStarted);
    view.setZoom(1.5);
    QCOMPARE(view.zoomFactor(), 1.5);
    view.setTheme(AppTheme::find(u"nord"_qs));
    QCOMPARE(started.size(), 0);

    // Another theme rebuilds the page in its colours and keeps the place.
    view.setScrollFraction(0.5);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(pageFraction(view) - 0.5) < 0.02, 30000);
    const QString before = evaluate(&view, QStringLiteral("document.querySelector('style').textContent")).toString();
    const AppTheme other = AppTheme::find(u"dracula"_qs);
    // Confirms that the lookup returned the requested theme, so the change below really is a
    // change of theme.
    QCOMPARE(other.id, u"dracula"_qs);
    view.setTheme(other);
    // Waits for exactly one load and a ready view before the style text is compared.
    QTRY_VERIFY_WITH_TIMEOUT(started.size() == 1 && view.isPageReady(), 60000);
    QVERIFY(evaluate(&view, QStringLiteral("document.querySelector('style').textContent")).toString() != before);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(pageFraction(view) - 0.5) < 0.02, 30000);
}

void MarkdownPreviewViewTest::linksGoTheirOwnWay()
{
    QTemporaryDir repo;
    QTemporaryDir outside;
    writeFile(repo.filePath(u"docs/other.md"_qs), "# Other\n");
    writeFile(outside.filePath(u"secret.md"_qs), "# Secret\n");
    // docs/linked.md is a symbolic link inside the repository that points to a file outside it.
    QVERIFY(QFile::link(outside.filePath(u"secret.md"_qs), repo.filePath(u"docs/linked.md"_qs)));
    // The document location then names a real file in docs.
    writeFile(repo.filePath(u"docs/README.md"_qs), "");
    QString markdown = longText(150);
    // Renaming the last heading gives the "#jump-here" link a target far down the page.
    markdown.replace(u"## Last Part"_qs, u"## Jump Here"_qs);

    // The reaction each link must cause: a note signal, a file signal, an address on the desktop,
    // a refusal, or a scroll within the page.
    enum class Way { note, file, desktop, refused, anchor };
    struct Link
    {
        QString href;
        Way way;
        QString expected; // note title, file path or desktop address
    };
    // "/docs/other.md" starts at the repository's top, and the climb of four levels stops at that
    // top, so both reach docs/other.md like the plain relative link.
    const QList<Link> links = {
        {u"corvane://note/my-note"_qs, Way::note, u"my note"_qs},
        {u"other.md"_qs, Way::file, repo.filePath(u"docs/other.md"_qs)},
        {u"/docs/other.md"_qs, Way::file, repo.filePath(u"docs/other.md"_qs)},
        {u"../../../../docs/other.md"_qs, Way::file, repo.filePath(u"docs/other.md"_qs)},
        {u"linked.md"_qs, Way::refused, {}},  // leads out of the repository
        {u"file://"_qs + outside.filePath(u"secret.md"_qs), Way::refused, {}},
        {u"https://example.com/page"_qs, Way::desktop, u"https://example.com/page"_qs},
        {u"mailto:someone@example.com"_qs, Way::desktop, u"mailto:someone@example.com"_qs},
        {u"ftp://example.com/f"_qs, Way::refused, {}},
        {u"x-custom://run/it"_qs, Way::refused, {}},
        {u"missing.txt"_qs, Way::refused, {}},
        {u"#jump-here"_qs, Way::anchor, {}},
    };
    // Each link is its own paragraph after the long text, which has no links, so its position
    // among the page's anchors equals its index in the list.
    for (const Link &link : links)
        markdown += QStringLiteral("\n[link](%1)\n").arg(link.href);

    // Created before the view, so every hand-off to the desktop is recorded.
    DesktopRecorder desktop;
    MarkdownPreviewView view(QString(), AppTheme::find(u"nord"_qs));
    QVERIFY(showReadme(view, repo, markdown));
    QTRY_VERIFY_WITH_TIMEOUT(pageText(&view).contains(u"Jump Here"_qs), 30000);

    QSignalSpy notes(&view, &MarkdownPreviewView::navigateToNote);
    QSignalSpy files(&view, &MarkdownPreviewView::openMarkdownFile);
    QSignalSpy refused(&view, &MarkdownPreviewView::linkRefused);
    // The view also posts app-wide notifications: the first argument names the action and the
    // second carries the target.
    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
    const QString anchors = QStringLiteral("document.querySelectorAll('a')");
    for (qsizetype i = 0; i < links.size(); ++i) {
        const Link &link = links.at(i);
        notes.clear();
        files.clear();
        refused.clear();
        posted.clear();
        desktop.opened.clear();
        // Back to the top first, so only the anchor link's own click can push scrollY past 100.
        evaluate(&view, QStringLiteral("window.scrollTo(0, 0)"));
        // Clicks the anchor at the same index in page order as the link in the list.
        evaluate(&view, anchors + QStringLiteral("[%1].click()").arg(i));
        const char *what = qPrintable(link.href);
        switch (link.way) {
        case Way::note:
            QTRY_VERIFY2_WITH_TIMEOUT(notes.size() == 1, what, 30000);
            // The last part of the note address, "my-note", must arrive as the title with a space.
            QCOMPARE(notes.first().first().toString(), link.expected);
            QCOMPARE(posted.first().at(0).toString(), AppNotifications::navigateToNote);
            QCOMPARE(posted.first().at(1).toString(), link.expected);
            break;
        case Way::file:
            QTRY_VERIFY2_WITH_TIMEOUT(files.size() == 1, what, 30000);
            QCOMPARE(files.first().first().toUrl(), QUrl::fromLocalFile(link.expected));
            QCOMPARE(posted.first().at(0).toString(), AppNotifications::openMarkdownFile);
            QCOMPARE(posted.first().at(1).toUrl(), QUrl::fromLocalFile(link.expected));
            break;
        case Way::desktop:
            QTRY_VERIFY2_WITH_TIMEOUT(desktop.opened.size() == 1, what, 30000);
            QCOMPARE(desktop.opened.first(), QUrl(link.expected));
            break;
        case Way::refused:
            QTRY_VERIFY2_WITH_TIMEOUT(refused.size() == 1, what, 30000);
            // A refused link must reach neither the desktop nor the file signal.
            QVERIFY2(desktop.opened.isEmpty() && files.isEmpty(), what);
            break;
        case Way::anchor:
            QTRY_VERIFY2_WITH_TIMEOUT(evaluate(&view, QStringLiteral("window.scrollY")).toDouble() > 100, what, 30000);
            QVERIFY(refused.isEmpty() && desktop.opened.isEmpty());
            break;
        }
        // The page never navigated away.
        QCOMPARE(evaluate(&view, anchors + QStringLiteral(".length")).toInt(), int(links.size()));
    }
}

void MarkdownPreviewViewTest::picturesLoadFromInsideTheRepositoryOnly()
{
    QTemporaryDir repo;
    QTemporaryDir outside;
    writeFile(repo.filePath(u"img/inside.png"_qs), pngImage(Qt::red, 12));
    writeFile(repo.filePath(u"docs/README.md"_qs), "");
    writeFile(repo.filePath(u"notes.txt"_qs), "not a picture");
    writeFile(outside.filePath(u"outside.png"_qs), pngImage(Qt::blue, 12));
    // img/linked.png lies inside the repository but resolves to the outside picture.
    QVERIFY(QFile::link(outside.filePath(u"outside.png"_qs), repo.filePath(u"img/linked.png"_qs)));
    // A path from docs that climbs out of the repository to the outside picture.
    const QString outsideRelative = QDir(repo.filePath(u"docs"_qs)).relativeFilePath(outside.filePath(u"outside.png"_qs));

    struct Picture
    {
        QString src;
        bool shown;
    };
    const QList<Picture> pictures = {
        {u"../img/inside.png"_qs, true},
        {u"/img/inside.png"_qs, true},
        {u"../../../../img/inside.png"_qs, true}, // stays at the repository's top
        {u"../img/linked.png"_qs, false},          // a link inside that leads out
        {outsideRelative, false},
        {u"file://"_qs + outside.filePath(u"outside.png"_qs), false},
        {u"../notes.txt"_qs, false},
        {u"../img/missing.png"_qs, false},
    };
    QString markdown;
    for (const Picture &picture : pictures)
        markdown += QStringLiteral("![p](%1)\n").arg(picture.src);

    MarkdownPreviewView view(QString(), AppTheme::find(u"nord"_qs));
    QVERIFY(showReadme(view, repo, markdown));
    // The page's base address uses the view's repository scheme, so relative picture paths resolve
    // through it.
    QCOMPARE(view.baseUrl().scheme(), QString::fromLatin1(MarkdownPreviewView::kRepositoryScheme));
    // Waits until every picture has either loaded or failed before any width is read.
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(&view, QStringLiteral("document.images.length")).toInt() == pictures.size() &&
                                 evaluate(&view, QStringLiteral("Array.prototype.every.call(document.images, "
                                                                "function(i) { return i.complete; })"))
                                     .toBool(),
                             30000);
    // Both real pictures are 12 px wide, so a width of 12 means the picture loaded and 0 means it
    // did not.
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const int width = evaluate(&view, QStringLiteral("document.images[%1].naturalWidth").arg(i)).toInt();
        QVERIFY2((width == 12) == pictures.at(i).shown, qPrintable(pictures.at(i).src));
    }

    // Without a repository relative pictures resolve nowhere.
    view.setDocumentLocation(QString(), QString());
    QVERIFY(view.baseUrl().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(view.isPageReady() && evaluate(&view, QStringLiteral("document.images.length")).toInt() ==
                                                      pictures.size(),
                             60000);
    // Every picture must complete with a width of 0, meaning none loaded.
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(&view, QStringLiteral("Array.prototype.every.call(document.images, "
                                                            "function(i) { return i.complete && i.naturalWidth == 0; })"))
                                 .toBool(),
                             30000);
}

CORVANE_TEST_MAIN(MarkdownPreviewViewTest)
#include "MarkdownPreviewViewTest.moc"

/*
 * A read-only markdown preview built on a web view. The whole page is loaded once per theme or
 * base address; later texts are rendered to body HTML and injected by script, deferred until any
 * running load ends. Relative images are served from a repository through a custom URL scheme
 * whose handler is shared by all previews. Each view registers its canonical repository root there
 * under a random key, which becomes the host of its base address. The scroll position travels as a
 * fraction: a timer polls it while visible, and a generation counter discards answers a newer
 * restore has overtaken.
 */
#include "Views/Files/MarkdownPreviewView.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QUuid>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include "Platform/AppNotifications.h"
#include "Platform/BeforeApplication.h"
#include "Services/MarkdownParser.h"

namespace corvane {

namespace {

void registerRepositoryScheme()
{
    QWebEngineUrlScheme scheme(MarkdownPreviewView::kRepositoryScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// Evaluated during static initialisation, so the registration is queued before the application
// starts.
const bool g_registered = BeforeApplication::add(&registerRepositoryScheme);

// Pictures far past any screen's worth are not worth a preview's memory.
constexpr qint64 kImageSizeLimit = 64LL * 1024 * 1024;

// Serves the pictures of a repository to its previews: the address's path is taken inside the
// repository registered under its host, symbolic links are followed to their target, and only a
// regular picture file whose real place is inside that repository is served.
class RepositoryFileHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // A second set for the same key replaces that view's root.
    void setRoot(const QByteArray &key, const QString &canonicalRoot) { m_roots.insert(key, canonicalRoot); }
    void removeRoot(const QByteArray &key) { m_roots.remove(key); }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        const QString root = m_roots.value(url.host().toLatin1());
        // An unknown host gives an empty root, which servedPath rejects.
        const QString path = servedPath(root, url.path(QUrl::FullyDecoded));
        if (path.isEmpty()) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        // Parented to the job, so the file is deleted together with it.
        auto *file = new QFile(path, job);
        if (!file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(QMimeDatabase().mimeTypeForFile(path).name().toUtf8(), file);
    }

    static QString servedPath(const QString &root, const QString &relative)
    {
        if (root.isEmpty())
            return {};
        // The decoded path starts with "/", so cleanPath merges the doubled slash and folds "..":
        // root /r with path /../etc/x becomes /etc/x.
        const QFileInfo info(QDir::cleanPath(root + u'/' + relative));
        // Links are resolved and a missing file gives an empty path. The prefix test with a
        // trailing slash rejects the root itself and siblings such as /r2.
        const QString real = info.canonicalFilePath();
        if (real.isEmpty() || !real.startsWith(root + u'/'))
            return {};
        const QFileInfo target(real);
        // Folders and files over 64 MiB are refused, as is anything whose detected type is not
        // image/.
        if (!target.isFile() || target.size() > kImageSizeLimit)
            return {};
        if (!QMimeDatabase().mimeTypeForFile(real).name().startsWith(u"image/"))
            return {};
        return real;
    }

private:
    QHash<QByteArray, QString> m_roots;
};

RepositoryFileHandler *repositoryHandler()
{
    // One handler for all previews, created on first use, owned by the application object and
    // installed once.
    static RepositoryFileHandler *handler = nullptr;
    if (!handler) {
        handler = new RepositoryFileHandler(QCoreApplication::instance());
        WebView::installSchemeHandler(MarkdownPreviewView::kRepositoryScheme, handler);
    }
    return handler;
}

// The text as the inside of a single-quoted script string. Line ends become what the HTML
// parser makes of them in a full load (CR LF and a lone CR read as LF), so a patched body
// equals a loaded one, text inside <pre> included.
QString scriptString(const QString &text)
{
    QString out = text;
    // Order matters: line ends are normalised first, backslashes are doubled before quotes gain
    // theirs, and only then do newlines become escapes. a'b CR LF c yields a\'b\nc.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'\'', QStringLiteral("\\'"));
    out.replace(u'\n', QStringLiteral("\\n"));
    return out;
}

// Evaluates to the scrolled share of the scrollable height, or 0 when the page fits the window.
constexpr auto kPollScript = "(function() { var max = document.documentElement.scrollHeight - window.innerHeight;"
                             " return max > 0 ? window.scrollY / max : 0; })()";

} // namespace

MarkdownPreviewView::MarkdownPreviewView(const QString &markdown, const AppTheme &theme, double zoom, QWidget *parent)
    : WebView(parent), m_markdown(markdown), m_theme(theme)
{
    Q_UNUSED(g_registered);
    setObjectName(QStringLiteral("markdownPreview"));
    setAccessibleName(QStringLiteral("Markdown preview"));
    // Links are decided here, not by the view.
    setOpensLinks(false);
    setZoomFactor(zoom);
    // A fresh key per view lets several previews hold different roots in the shared handler.
    m_rootKey = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    m_scrollPoll.setInterval(500);
    connect(&m_scrollPoll, &QTimer::timeout, this, &MarkdownPreviewView::pollScroll);
    connect(this, &WebView::linkClicked, this, &MarkdownPreviewView::followLink);
    // Any load, the first included, makes the page not ready until pageLoaded arrives.
    connect(page(), &QWebEnginePage::loadStarted, this, [this] { m_loading = true; });
    connect(this, &WebView::pageLoaded, this, &MarkdownPreviewView::onLoadFinished);
    loadPage();
}

MarkdownPreviewView::~MarkdownPreviewView()
{
    // Only this view's root is removed; other previews keep theirs.
    if (!m_repositoryRoot.isEmpty())
        repositoryHandler()->removeRoot(m_rootKey);
}

void MarkdownPreviewView::loadPage()
{
    m_lastThemeId = m_theme.id;
    m_lastBodyHTML = MarkdownParser::buildBodyHTML(m_markdown);
    // The body handed to the load. onLoadFinished compares against it to see whether newer text
    // arrived meanwhile.
    m_loadedBodyHTML = m_lastBodyHTML;
    m_loading = true;
    showHtml(MarkdownParser::pageHTML(m_lastBodyHTML, m_theme.cssColors()), m_baseUrl);
}

void MarkdownPreviewView::setMarkdownText(const QString &markdown)
{
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    const QString body = MarkdownParser::buildBodyHTML(markdown);
    // A changed text that renders to an identical body costs no page work.
    if (body == m_lastBodyHTML)
        return;
    m_lastBodyHTML = body;
    // While the page loads the body waits; the end of the load applies it.
    if (isPageReady())
        patchBody();
}

void MarkdownPreviewView::patchBody()
{
    QPointer<MarkdownPreviewView> self(this);
    // The whole body is replaced through a single-quoted script string, which scriptString's
    // escaping keeps intact. The guard pointer drops the callback if the view is gone before the
    // page answers.
    page()->runJavaScript(QStringLiteral("document.body.innerHTML = '") + scriptString(m_lastBodyHTML) + QStringLiteral("';"),
                          QWebEngineScript::ApplicationWorld, [self](const QVariant &) {
                              if (self)
                                  Q_EMIT self->bodyApplied();
                          });
}

void MarkdownPreviewView::setTheme(const AppTheme &theme)
{
    m_theme = theme;
    // The new theme is stored either way; only a different id reloads.
    if (theme.id != m_lastThemeId)
        loadPage();
}

void MarkdownPreviewView::setDocumentLocation(const QString &filePath, const QString &repositoryRoot)
{
    // Canonical form, so links in the root path don't defeat the prefix checks below.
    const QString root = repositoryRoot.isEmpty() ? QString() : QFileInfo(repositoryRoot).canonicalFilePath();
    QUrl base;
    if (!root.isEmpty() && !filePath.isEmpty()) {
        // The file's place inside the repository, as the repository sees it (its folder may be
        // reached through a link): the page's relative addresses resolve from there.
        const QString canonicalFile = QFileInfo(filePath).canonicalFilePath();
        QString relative = canonicalFile.startsWith(root + u'/') ? canonicalFile.mid(root.size()) : QString();
        // Used when the canonical file lies outside the canonical root or cannot be resolved, such
        // as a file that does not exist; the paths are then compared as given.
        if (relative.isEmpty() && filePath.startsWith(repositoryRoot + u'/'))
            relative = filePath.mid(repositoryRoot.size());
        if (!relative.isEmpty()) {
            base.setScheme(QString::fromLatin1(kRepositoryScheme));
            base.setHost(QString::fromLatin1(m_rootKey));
            // relative begins with "/", so it is a valid URL path such as /docs/readme.md.
            base.setPath(relative);
        }
    }
    if (base.isEmpty()) {
        if (!m_repositoryRoot.isEmpty())
            repositoryHandler()->removeRoot(m_rootKey);
        m_repositoryRoot.clear();
    } else {
        m_repositoryRoot = root;
        // Registered even when the base is unchanged, so the handler holds this view's current
        // root.
        repositoryHandler()->setRoot(m_rootKey, root);
    }
    // The base address only takes effect through a full load, so an unchanged one skips it.
    if (base == m_baseUrl)
        return;
    m_baseUrl = base;
    loadPage();
}

void MarkdownPreviewView::setZoom(double zoom)
{
    if (!qFuzzyCompare(zoomFactor(), zoom))
        setZoomFactor(zoom);
}

void MarkdownPreviewView::setScrollFraction(double fraction)
{
    // NaN and infinities become 0 and the rest is clamped, so 1.7 becomes 1.
    m_fraction = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    ++m_scrollGeneration; // a poll already asked answers for the old place
    if (isPageReady())
        restoreScroll();
}

void MarkdownPreviewView::restoreScroll()
{
    // Bumping here too means a poll issued before the scroll cannot report the old position back
    // as the new fraction.
    ++m_scrollGeneration;
    // QString::number ignores the locale, so the script always gets a dot decimal, such as 0.25.
    page()->runJavaScript(
        QStringLiteral("window.scrollTo(0, (document.documentElement.scrollHeight - window.innerHeight) * %1);")
            .arg(QString::number(m_fraction, 'g', QLocale::FloatingPointShortest)),
        QWebEngineScript::ApplicationWorld);
}

void MarkdownPreviewView::onLoadFinished(bool ok)
{
    m_loading = false;
    // A failed load leaves m_pageLoaded as it was and skips the patch, the restore and the poll.
    if (!ok)
        return;
    m_pageLoaded = true;
    // A text set while the page loaded is shown now.
    if (m_lastBodyHTML != m_loadedBodyHTML)
        patchBody();
    else
        Q_EMIT bodyApplied();
    // Only a non-zero fraction is restored, 100 ms later. The restore is dropped if a newer set or
    // restore has moved the generation on.
    if (m_fraction > 0) {
        const quint64 generation = m_scrollGeneration;
        QPointer<MarkdownPreviewView> self(this);
        QTimer::singleShot(100, this, [self, generation] {
            if (self && generation == self->m_scrollGeneration && self->isPageReady())
                self->restoreScroll();
        });
    }
    // Hidden views don't poll; showEvent starts the timer later.
    if (isVisible())
        m_scrollPoll.start();
}

void MarkdownPreviewView::pollScroll()
{
    if (!isPageReady())
        return;
    const quint64 generation = m_scrollGeneration;
    QPointer<MarkdownPreviewView> self(this);
    page()->runJavaScript(QString::fromLatin1(kPollScript), QWebEngineScript::ApplicationWorld,
                          [self, generation](const QVariant &value) {
                              // Answers from before a set or restore, or that arrive during a
                              // reload, are ignored.
                              if (!self || generation != self->m_scrollGeneration || !self->isPageReady())
                                  return;
                              bool number = false;
                              const double read = value.toDouble(&number);
                              // A non-numeric or non-finite result leaves the fraction untouched.
                              if (!number || !std::isfinite(read))
                                  return;
                              const double fraction = std::clamp(read, 0.0, 1.0);
                              // Emits only on change, so a still page sends nothing every half
                              // second.
                              if (fraction == self->m_fraction)
                                  return;
                              self->m_fraction = fraction;
                              Q_EMIT self->scrollFractionChanged(fraction);
                          });
}

void MarkdownPreviewView::showEvent(QShowEvent *event)
{
    WebView::showEvent(event);
    if (isPageReady()) {
        // Shown again (the raw text was on screen): at the owner's place.
        restoreScroll();
        m_scrollPoll.start();
    }
}

void MarkdownPreviewView::hideEvent(QHideEvent *event)
{
    WebView::hideEvent(event);
    // No polling while hidden; the fraction keeps its last value for the next show.
    m_scrollPoll.stop();
}

QUrl MarkdownPreviewView::localFileUrl(const QUrl &url) const
{
    if (url.scheme() == QLatin1String(kRepositoryScheme)) {
        // Only this view's own key maps to its root; another preview's address gives nothing.
        if (url.host().toLatin1() != m_rootKey || m_repositoryRoot.isEmpty())
            return {};
        return QUrl::fromLocalFile(QDir::cleanPath(m_repositoryRoot + url.path(QUrl::FullyDecoded)));
    }
    // file URLs pass unchanged; every other scheme maps to an empty URL.
    return url.isLocalFile() ? url : QUrl();
}

void MarkdownPreviewView::followLink(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme == u"corvane" && url.host() == u"note") {
        QStringList parts = url.path().split(u'/', Qt::SkipEmptyParts);
        for (QString &part : parts)
            part.replace(u'-', u' ');
        const QString title = parts.join(u'/');
        Q_EMIT navigateToNote(title);
        // The title is both signalled and posted as an application-wide notification.
        AppNotifications::instance().post(AppNotifications::navigateToNote, title);
        return;
    }
    // An anchor of this page: the page itself is the base address, or none was given.
    const bool samePage = !m_baseUrl.isEmpty() && url.adjusted(QUrl::RemoveFragment) == m_baseUrl;
    // A bare "#intro" has no scheme. The script looks for an element by id, then by name, and does
    // nothing if neither exists.
    if (url.hasFragment() && (samePage || scheme.isEmpty() || scheme == u"about" || url.host().isEmpty())) {
        page()->runJavaScript(QStringLiteral("(function() { var f = '%1'; var e = document.getElementById(f)"
                                             " || document.getElementsByName(f)[0]; if (e) e.scrollIntoView(); })()")
                                  .arg(scriptString(url.fragment(QUrl::FullyDecoded))),
                              QWebEngineScript::ApplicationWorld);
        return;
    }
    const QString suffix = QFileInfo(url.path()).suffix().toLower();
    if (suffix == u"md" || suffix == u"markdown") {
        if (scheme.isEmpty()) {
            // Relative to a page without a place (a note): announced as written.
            Q_EMIT openMarkdownFile(url);
            return;
        }
        // With a repository set, the resolved target must exist inside it, so a missing file or a
        // link leading out is refused. Without one, any local markdown file is opened.
        const QUrl file = localFileUrl(url);
        // A repository's page opens markdown files of that repository only.
        const QString real = file.isEmpty() ? QString() : QFileInfo(file.toLocalFile()).canonicalFilePath();
        const bool allowed = !file.isEmpty()
                             && (m_repositoryRoot.isEmpty() || real.startsWith(m_repositoryRoot + u'/'));
        if (allowed) {
            Q_EMIT openMarkdownFile(file);
            AppNotifications::instance().post(AppNotifications::openMarkdownFile, file);
            return;
        }
    }
    // Refused markdown links also fall through to here, and anything not external ends in
    // linkRefused.
    if (isExternalUrl(url)) {
        QDesktopServices::openUrl(url);
        return;
    }
    Q_EMIT linkRefused(url);
}

} // namespace corvane

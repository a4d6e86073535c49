#include "Platform/Widgets/WebView.h"

#include <unistd.h>

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QChildEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHash>
#include <QMenu>
#include <QUuid>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWheelEvent>

#include "Platform/BeforeApplication.h"

namespace corvane {

namespace {

const bool g_prepared = BeforeApplication::add(&WebView::prepareBeforeApplication);

// Serves the pages too large for a data address, each under a key of its own view.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void setPage(const QByteArray &key, const QByteArray &html) { m_pages.insert(key, html); }
    void removePage(const QByteArray &key) { m_pages.remove(key); }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const auto it = m_pages.constFind(job->requestUrl().path().mid(1).toLatin1());
        if (it == m_pages.constEnd()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto *buffer = new QBuffer(job);
        buffer->setData(*it);
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
    }

private:
    QHash<QByteArray, QByteArray> m_pages;
};

PageSchemeHandler *pageHandler()
{
    static PageSchemeHandler *handler = nullptr;
    if (!handler) {
        handler = new PageSchemeHandler(QCoreApplication::instance());
        WebView::installSchemeHandler(WebView::kPageScheme, handler);
    }
    return handler;
}

// Lets only the view's own loads through: every link is handed to the view instead.
class WebPage : public QWebEnginePage
{
public:
    WebPage(QWebEngineProfile *profile, WebView *view) : QWebEnginePage(profile, view), m_view(view) {}

    void setSiteRoot(const QUrl &root) { m_siteRoot = root.adjusted(QUrl::RemoveFragment); }
    std::function<void(const QUrl &)> onLink;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (type == NavigationTypeLinkClicked) {
            if (onLink)
                // Out of the navigation call: the receiver may replace the page.
                QMetaObject::invokeMethod(m_view, [cb = onLink, url] { cb(url); }, Qt::QueuedConnection);
            return false;
        }
        if (!isMainFrame)
            return false;
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("data") || scheme == QLatin1String(WebView::kPageScheme) || url == QUrl(QStringLiteral("about:blank")))
            return true;
        // setHtml reports its base address as the navigation's address.
        return !m_siteRoot.isEmpty() && url.adjusted(QUrl::RemoveFragment) == m_siteRoot;
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    WebView *m_view;
    QUrl m_siteRoot;
};

// The height of the body's content box with its margins; the document's own height is
// never less than the viewport, which would keep a fitted view from shrinking.
constexpr auto kHeightScript = R"JS((function () {
    var b = document.body;
    if (!b) return 0;
    var s = window.getComputedStyle(b);
    var r = b.getBoundingClientRect();
    return Math.ceil(r.top + window.scrollY + r.height + parseFloat(s.marginBottom || 0));
})())JS";

} // namespace

void WebView::prepareBeforeApplication()
{
    Q_UNUSED(g_prepared);
    static bool done = false;
    if (done)
        return;
    done = true;
    // The engine sets this variable as it starts, when worker threads may be reading the
    // environment: adding a variable then can move the table under them (a crash in getenv).
    // Set before any thread exists, the later write only replaces the value in place.
    if (!qEnvironmentVariableIsSet("force_s3tc_enable"))
        qputenv("force_s3tc_enable", "true");
    // Chromium's sandbox refuses to start for root; everyone else keeps it.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    for (const char *name : {kImageScheme, kPageScheme}) {
        QWebEngineUrlScheme scheme(name);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        // Secure, so that https pages may show its images without a mixed-content block.
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

QWebEngineProfile *WebView::sharedProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        // No storage name: off the record, nothing written to disk.
        profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setSpellCheckEnabled(false);
        QWebEngineSettings *s = profile->settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        s->setAttribute(QWebEngineSettings::ScrollAnimatorEnabled, false);
        // Addresses the engine cannot load itself (mail, custom schemes) take its external-protocol
        // path, which asks acceptNavigationRequest only when this policy lets it: with every one
        // allowed, each such link comes to the view, which refuses the navigation and decides itself.
        // The default would drop links followed without a user gesture before we ever see them.
        s->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
        pageHandler();
    }
    return profile;
}

bool WebView::installSchemeHandler(const QByteArray &scheme, QWebEngineUrlSchemeHandler *handler)
{
    QWebEngineProfile *profile = sharedProfile();
    if (profile->urlSchemeHandler(scheme))
        return false;
    profile->installUrlSchemeHandler(scheme, handler);
    return true;
}

bool WebView::isExternalUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

WebView::WebView(QWidget *parent) : QWebEngineView(parent)
{
    auto *page = new WebPage(sharedProfile(), this);
    page->onLink = [this](const QUrl &url) { onLinkClicked(url); };
    page->setBackgroundColor(Qt::transparent);
    setPage(page);
    setAttribute(Qt::WA_TranslucentBackground);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) { onLinkClicked(request.requestedUrl()); });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        measureHeight();
        emit pageLoaded(ok);
    });
    connect(page, &QWebEnginePage::contentsSizeChanged, this, [this] { measureHeight(); });
}

WebView::~WebView()
{
    if (!m_pageKey.isEmpty())
        pageHandler()->removePage(m_pageKey);
}

void WebView::showHtml(const QString &html, const QUrl &siteRoot)
{
    m_html = html;
    ++m_measureGeneration;
    static_cast<WebPage *>(page())->setSiteRoot(siteRoot);
    if (!m_pageKey.isEmpty()) {
        pageHandler()->removePage(m_pageKey);
        m_pageKey.clear();
    }
    QByteArray bytes = html.toUtf8();
    if (bytes.size() <= kInlinePageLimit) {
        QWebEngineView::setHtml(html, siteRoot);
        return;
    }
    if (siteRoot.isValid()) {
        // An encoded address holds no quote or angle bracket.
        const QByteArray base = "<base href=\"" + siteRoot.toEncoded() + "\">";
        const qsizetype head = bytes.indexOf("<head>");
        if (head >= 0)
            bytes.insert(head + 6, base);
        else
            bytes.prepend(base);
    }
    m_pageKey = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    pageHandler()->setPage(m_pageKey, bytes);
    load(QUrl(QLatin1String(kPageScheme) + QStringLiteral("://page/") + QString::fromLatin1(m_pageKey)));
}

void WebView::setFitsContent(bool fits)
{
    m_fitsContent = fits;
    if (fits) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFixedHeight(qMax(1, m_contentHeight));
    } else {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

QSize WebView::sizeHint() const
{
    const QSize base = QWebEngineView::sizeHint();
    return m_fitsContent ? QSize(base.width(), qMax(1, m_contentHeight)) : base;
}

void WebView::measureHeight()
{
    const quint64 generation = m_measureGeneration;
    QPointer<WebView> self(this);
    // The application world runs even with page JavaScript off.
    page()->runJavaScript(QString::fromLatin1(kHeightScript), QWebEngineScript::ApplicationWorld,
                          [self, generation](const QVariant &value) {
                              // A page dropped with its view answers with no value, from the
                              // view's destructor: the view must not be touched then.
                              if (!value.isValid() || !self || generation != self->m_measureGeneration)
                                  return;
                              const int height = value.toInt();
                              if (height == self->m_contentHeight)
                                  return;
                              self->m_contentHeight = height;
                              if (self->m_fitsContent) {
                                  self->setFixedHeight(qMax(1, height));
                                  self->updateGeometry();
                              }
                              emit self->contentHeightChanged(height);
                          });
}

void WebView::onLinkClicked(const QUrl &url)
{
    emit linkClicked(url);
    if (m_opensLinks && isExternalUrl(url))
        QDesktopServices::openUrl(url);
}

QWebEngineView *WebView::createWindow(QWebEnginePage::WebWindowType)
{
    // New windows are never opened here: the address goes out through newWindowRequested.
    return nullptr;
}

void WebView::childEvent(QChildEvent *event)
{
    QWebEngineView::childEvent(event);
    // The rendering happens in a child widget made with the page: its wheel turns are ours.
    if (event->type() == QEvent::ChildAdded && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
}

bool WebView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && forwardWheel(event))
        return true;
    return QWebEngineView::eventFilter(watched, event);
}

bool WebView::forwardWheel(QEvent *event)
{
    QAbstractScrollArea *area = nullptr;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if ((area = qobject_cast<QAbstractScrollArea *>(w)))
            break;
    if (!area)
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    QWidget *target = area->viewport();
    const QPointF global = wheel->globalPosition();
    const QPointF local = target->mapFromGlobal(global);
    QWheelEvent copy(local, global, wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                     wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
    QCoreApplication::sendEvent(target, &copy);
    return true;
}

void WebView::resizeEvent(QResizeEvent *event)
{
    QWebEngineView::resizeEvent(event);
    // A new width reflows the text.
    measureHeight();
}

void WebView::contextMenuEvent(QContextMenuEvent *event)
{
    // Copying only: the standard menu would offer navigation and page inspection.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("webViewContextMenu"));
    menu->setAccessibleName(tr("Text actions"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QWebEngineContextMenuRequest *request = lastContextMenuRequest();
    if (request && !request->selectedText().isEmpty())
        menu->addAction(page()->action(QWebEnginePage::Copy));
    if (request && request->linkUrl().isValid())
        menu->addAction(page()->action(QWebEnginePage::CopyLinkToClipboard));
    menu->addAction(page()->action(QWebEnginePage::SelectAll));
    menu->popup(event->globalPos());
}

} // namespace corvane

#pragma once

#include <QByteArray>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

class QWebEngineProfile;
class QWebEngineUrlSchemeHandler;

namespace corvane {

// A view of generated HTML (rendered markdown, descriptions, comments) inside native
// screens. Every view shares one off-the-record profile: no cookies, no disk cache,
// page JavaScript off. The page is transparent, its height is measured so that the
// view can size itself to its content, wheel turns scroll the enclosing scroll area,
// and links never navigate the view: they are announced, and by default only web and
// mail addresses are handed to the desktop.
class WebView : public QWebEngineView
{
    Q_OBJECT
public:
    // Images that need the signed-in account's token go through this scheme (its handler
    // is installed by whoever provides it, see installSchemeHandler).
    static constexpr const char *kImageScheme = "cvghimage";
    // Pages too large for a data address are served through this scheme.
    static constexpr const char *kPageScheme = "cvpage";
    // Chromium refuses data addresses past 2 MB, which is what setHtml makes.
    static constexpr qsizetype kInlinePageLimit = 2 * 1024 * 1024 - 64 * 1024;

    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

    // Registers the schemes and, for root, turns Chromium's sandbox off (it cannot start
    // as root). Must run before the application object exists; added to BeforeApplication.
    static void prepareBeforeApplication();
    // The one profile all views share (created on first use, lives as long as the app).
    static QWebEngineProfile *sharedProfile();
    // Installs a handler for a registered scheme once; later calls for the same scheme
    // are ignored and return false. The profile does not take ownership.
    static bool installSchemeHandler(const QByteArray &scheme, QWebEngineUrlSchemeHandler *handler);
    // Web and mail addresses: the only ones a click may hand to the desktop.
    static bool isExternalUrl(const QUrl &url);

    // Shows html with relative addresses resolved against siteRoot. Large pages are served
    // through the page scheme with a <base> element carrying siteRoot.
    void showHtml(const QString &html, const QUrl &siteRoot = {});
    QString pageHtml() const { return m_html; }

    // When on, the view's height follows its content (for views stacked in a scroll area).
    void setFitsContent(bool fits);
    bool fitsContent() const { return m_fitsContent; }
    int contentHeight() const { return m_contentHeight; }

    // When off, clicked links are only announced by linkClicked.
    void setOpensLinks(bool opens) { m_opensLinks = opens; }

    QSize sizeHint() const override;

signals:
    // Any link the user activated, whatever its scheme (also links meant for a new window).
    void linkClicked(const QUrl &url);
    // The measured height of the page's content, after each load and reflow.
    void contentHeightChanged(int height);
    // The page finished loading (ok is false for a failed load).
    void pageLoaded(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void childEvent(QChildEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QWebEngineView *createWindow(QWebEnginePage::WebWindowType type) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void onLinkClicked(const QUrl &url);
    void measureHeight();
    bool forwardWheel(QEvent *event);

    QString m_html;
    QByteArray m_pageKey;
    bool m_fitsContent = false;
    bool m_opensLinks = true;
    int m_contentHeight = 0;
    quint64 m_measureGeneration = 0;
    QPointer<QObject> m_filtered;
};

} // namespace corvane

#pragma once

#include <QTimer>
#include <QUrl>

#include "Models/AppTheme.h"
#include "Platform/Widgets/WebView.h"

namespace corvane {

// Rendered markdown in a web view, read-only, in the theme's colours and the standard style
// sheet. The page is built once per theme; later texts replace only its body, so typing in a
// neighbouring editor neither flickers nor moves the page. Page script is off: the body patch,
// the scroll restore and the scroll poll run in the application's own script world.
// Links: note links and markdown files are announced, anchors scroll, http(s) and mailto open
// on the desktop, anything else is refused. With a repository set, relative images load from
// inside it only, through a scheme of our own that never serves a file outside the repository.
class MarkdownPreviewView : public WebView
{
    Q_OBJECT
public:
    // The scheme of a repository's files as a page's base address: "cvrepo://<key>/<path>".
    static constexpr const char *kRepositoryScheme = "cvrepo";

    MarkdownPreviewView(const QString &markdown, const AppTheme &theme, double zoom = 1.0,
                        QWidget *parent = nullptr);
    ~MarkdownPreviewView() override;

    QString markdownText() const { return m_markdown; }
    // Replaces the page's body when the rendered body differs; keeps the scroll position.
    void setMarkdownText(const QString &markdown);
    // A different theme rebuilds the page (colours live in its style sheet).
    void setTheme(const AppTheme &theme);
    // The markdown shown is the file at filePath inside repositoryRoot: relative images and
    // links resolve against its folder. Empty arguments: no base, relative images stay empty.
    void setDocumentLocation(const QString &filePath, const QString &repositoryRoot);
    void setZoom(double zoom);

    // 0 = top, 1 = bottom. Set: restored now or once the page has loaded. Read: the last
    // position the page reported (polled every half second while shown) or was given.
    double scrollFraction() const { return m_fraction; }
    void setScrollFraction(double fraction);

    // The body HTML the page shows or is about to show, and whether a load has finished.
    QString bodyHTML() const { return m_lastBodyHTML; }
    bool isPageReady() const { return m_pageLoaded && !m_loading; }
    // The page's base address, when a repository is set.
    QUrl baseUrl() const { return m_baseUrl; }

    // What a click on the link does; public for tests.
    void followLink(const QUrl &url);

Q_SIGNALS:
    void scrollFractionChanged(double fraction);
    // A "corvane://note/…" link: the note's name, path joined by "/", "-" read as a space.
    void navigateToNote(const QString &name);
    void openMarkdownFile(const QUrl &url);
    void linkRefused(const QUrl &url);
    // A body patch or a full load has been handed to the page (tests wait for it).
    void bodyApplied();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void loadPage();
    void patchBody();
    void onLoadFinished(bool ok);
    void restoreScroll();
    void pollScroll();
    QUrl localFileUrl(const QUrl &url) const;

    QString m_markdown;
    AppTheme m_theme;
    QString m_lastBodyHTML;
    QString m_loadedBodyHTML; // the body of the page being loaded or last loaded
    QString m_lastThemeId;
    QByteArray m_rootKey;
    QString m_repositoryRoot;
    QUrl m_baseUrl;
    bool m_pageLoaded = false;
    bool m_loading = false;
    double m_fraction = 0;
    quint64 m_scrollGeneration = 0;
    QTimer m_scrollPoll;
};

} // namespace corvane

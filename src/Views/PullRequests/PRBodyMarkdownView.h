#pragma once

#include "Models/AppTheme.h"
#include "Platform/Widgets/WebView.h"

namespace corvane {

// A description or comment of a pull request, rendered from its markdown and as tall as its
// content (it sits in a scrolling column and never scrolls by itself). Private images of the
// service load through the image scheme with the stored token.
class PRBodyMarkdownView : public WebView
{
    Q_OBJECT
public:
    explicit PRBodyMarkdownView(QWidget *parent = nullptr);

    // Reloads only when the text or the theme's identifier differs from the last load.
    void setMarkdown(const QString &markdown, const AppTheme &theme);
    QString markdown() const { return m_lastMarkdown; }

    // The whole page for a markdown text: no script, one style sheet, private images rewritten.
    static QString pageHtml(const QString &markdown, const AppTheme &theme);
    // Takes out elements that run or embed anything: script, iframe, object, embed and form.
    static QString droppingActiveElements(const QString &html);
    // The site root the page's relative addresses resolve against.
    static QUrl siteRoot();

private:
    QString m_lastMarkdown;
    QString m_lastThemeId;
    bool m_loaded = false;
};

} // namespace corvane

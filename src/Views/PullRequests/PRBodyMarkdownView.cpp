/*
 * Renders pull-request markdown as a themed page in a web view that grows to fit its content.
 * setMarkdown is the entry point. It skips the reload when the text and the theme id are
 * unchanged. Otherwise pageHtml converts the markdown, strips active elements, wraps it with the
 * theme colours and rewrites private image sources to the image scheme, and the page is shown
 * against the site root.
 */
#include "Views/PullRequests/PRBodyMarkdownView.h"

#include <QRegularExpression>

#include "Services/GitHubService.h"
#include "Services/MarkdownParser.h"
#include "Views/PullRequests/GitHubImageSchemeHandler.h"

namespace corvane {

PRBodyMarkdownView::PRBodyMarkdownView(QWidget *parent) : WebView(parent)
{
    GitHubImageSchemeHandler::installShared();
    setFitsContent(true);
    setObjectName(QStringLiteral("prBodyMarkdownView"));
    setAccessibleName(tr("Pull request text"));
}

// Clears the path, query and fragment so relative links resolve from the site's top level.
QUrl PRBodyMarkdownView::siteRoot()
{
    QUrl root = GitHubService::webBaseUrl();
    root.setPath(QStringLiteral("/"));
    root.setQuery(QString());
    root.setFragment(QString());
    return root;
}

QString PRBodyMarkdownView::droppingActiveElements(const QString &html)
{
    // Paired elements go with their content, lone and unclosed tags on their own.
    static const QRegularExpression paired(
        QStringLiteral("<(script|iframe|object|embed|form)\\b[^>]*>.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression single(QStringLiteral("</?(script|iframe|object|embed|form)\\b[^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = html;
    out.replace(paired, QString());
    out.replace(single, QString());
    return out;
}

QString PRBodyMarkdownView::pageHtml(const QString &markdown, const AppTheme &theme)
{
    const QString body = droppingActiveElements(MarkdownParser::markdownToHTML(markdown));
    const QString page = MarkdownParser::pageHTML(body, theme.cssColors());
    return GitHubImageSchemeHandler::rewritingPrivateImageSources(page);
}

void PRBodyMarkdownView::setMarkdown(const QString &markdown, const AppTheme &theme)
{
    // m_loaded makes the first call load even when empty markdown and an empty theme id match the
    // initial fields.
    if (m_loaded && markdown == m_lastMarkdown && theme.id == m_lastThemeId)
        return;
    m_loaded = true;
    m_lastMarkdown = markdown;
    m_lastThemeId = theme.id;
    showHtml(pageHtml(markdown, theme), siteRoot());
}

} // namespace corvane

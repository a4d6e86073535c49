#include "Views/Files/MarkdownPreviewView.h"

#include <algorithm>

#include <QDesktopServices>
#include <QFileInfo>
#include <QScrollBar>

#include "Services/MarkdownParser.h"

#include "Views/Components/CVDesignTokens.h"

namespace corvane {

MarkdownPreviewView::MarkdownPreviewView(const QString &markdown, const AppTheme &theme, double zoom,
                                         QWidget *parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("markdownPreview"));
    setAccessibleName(QStringLiteral("Markdown preview"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &MarkdownPreviewView::followLink);
    setFrameShape(QFrame::NoFrame);
    setFont(CVDesignTokens::systemFont(13, CVDesignTokens::Weight::regular, false, zoom));
    document()->setDocumentMargin(16 * zoom);
    setTheme(theme);
    setMarkdownText(markdown);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_restoring)
            Q_EMIT scrollFractionChanged(scrollFraction());
    });
}

void MarkdownPreviewView::setMarkdownText(const QString &markdown)
{
    if (markdown == m_markdown && !document()->isEmpty())
        return;
    m_markdown = markdown;
    const double fraction = scrollFraction();
    m_restoring = true;
    render();
    m_restoring = false;
    setScrollFraction(fraction);
}

void MarkdownPreviewView::render()
{
    setHtml(MarkdownParser::buildHTML(m_markdown, m_colors));
}

void MarkdownPreviewView::followLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"corvane" && url.host() == u"note") {
        QStringList parts = url.path().split(u'/', Qt::SkipEmptyParts);
        for (QString &part : parts)
            part.replace(u'-', u' ');
        Q_EMIT navigateToNote(parts.join(u'/'));
        return;
    }
    if (scheme.isEmpty() && url.path().isEmpty() && !url.fragment().isEmpty()) {
        scrollToAnchor(url.fragment());
        return;
    }
    if (scheme.isEmpty() || scheme == u"file") {
        const QString suffix = QFileInfo(url.path()).suffix().toLower();
        if (suffix == u"md" || suffix == u"markdown") {
            Q_EMIT openMarkdownFile(url);
            return;
        }
    }
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto") {
        QDesktopServices::openUrl(url);
        return;
    }
    Q_EMIT linkRefused(url);
}

void MarkdownPreviewView::setTheme(const AppTheme &theme)
{
    const CSSColors colors = theme.cssColors();
    const bool restyle = colors != m_colors;
    m_colors = colors;
    if (restyle && !m_markdown.isEmpty())
        render();
    QPalette colours = palette();
    colours.setColor(QPalette::Base, theme.editorBackground.color());
    colours.setColor(QPalette::Text, theme.editorText.color());
    colours.setColor(QPalette::Link, theme.accentColor.color());
    setPalette(colours);
}

double MarkdownPreviewView::scrollFraction() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->maximum() > bar->minimum()
               ? double(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum())
               : m_pendingFraction;
}

void MarkdownPreviewView::setScrollFraction(double fraction)
{
    m_pendingFraction = std::clamp(fraction, 0.0, 1.0);
    QScrollBar *bar = verticalScrollBar();
    m_restoring = true;
    bar->setValue(bar->minimum() + qRound(m_pendingFraction * (bar->maximum() - bar->minimum())));
    m_restoring = false;
}

void MarkdownPreviewView::showEvent(QShowEvent *event)
{
    QTextBrowser::showEvent(event);
    // The range is known only once laid out at its size.
    setScrollFraction(m_pendingFraction);
}

} // namespace corvane

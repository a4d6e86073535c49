#include "Views/Files/MarkdownPreviewView.h"

#include <algorithm>

#include <QScrollBar>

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
    setMarkdown(markdown);
    m_restoring = false;
    setScrollFraction(fraction);
}

void MarkdownPreviewView::setTheme(const AppTheme &theme)
{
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

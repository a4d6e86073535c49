#include "Views/Files/CodeEditorView.h"

#include <algorithm>
#include <utility>

#include <QFileInfo>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QTextBlock>

#include "Views/Components/CVDesignTokens.h"

namespace corvane {

CodeEditorView::CodeEditorView(const QString &fileURL, const AppTheme &theme, double zoom, QWidget *parent)
    : LineNumberedEdit(parent), m_fileURL(fileURL), m_zoom(zoom)
{
    setObjectName(QStringLiteral("codeEditor"));
    setAccessibleName(QStringLiteral("Editor"));
    setFont(CVDesignTokens::systemFont(kFontPoints, CVDesignTokens::Weight::regular, true, zoom));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFrameShape(QFrame::NoFrame);
    const QString extension = QFileInfo(fileURL).suffix();
    m_highlighter = new CodeSyntaxHighlighter(document(), theme.editorText.color(), theme.isDark);
    m_highlighter->setFileExtension(extension);
    m_highlighter->setEnabled(CodeSyntaxHighlighter::supportsExtension(extension));
    m_highlighter->setVisibleBlocks([this] { return visibleBlocks(); });
    setTheme(theme);
    // The document reports the highlighter's colours as changes too: they are no edit (and the
    // whole text is read only for an edit).
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingContent && !m_highlighter->isApplying())
            Q_EMIT contentEdited(content());
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { Q_EMIT scrollFractionChanged(scrollFraction()); });
    // A place set while hidden or before the text is laid out holds until the range is known:
    // each new range restores it, until the view has been shown a moment.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (m_restorePending)
            applyScrollFraction();
    });
    m_restoreSettle = new QTimer(this);
    m_restoreSettle->setSingleShot(true);
    m_restoreSettle->setInterval(50);
    connect(m_restoreSettle, &QTimer::timeout, this, [this] {
        if (!m_restorePending)
            return;
        applyScrollFraction();
        m_restorePending = !isVisible();
    });
}

QString CodeEditorView::content() const
{
    // toPlainText() turns no-break spaces into spaces and U+2028 into line feeds.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, m_lineBreak);
    return text;
}

void CodeEditorView::setContent(const QString &text)
{
    // The first line break tells the file's style; the document itself folds CR LF and CR into
    // one paragraph break each.
    const qsizetype breakAt = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    m_lineBreak = breakAt < 0 || text.at(breakAt) == u'\n'                     ? QStringLiteral("\n")
                  : breakAt + 1 < text.size() && text.at(breakAt + 1) == u'\n' ? QStringLiteral("\r\n")
                                                                               : QStringLiteral("\r");
    if (text == content())
        return;
    const int position = textCursor().position();
    const double fraction = scrollFraction();
    m_settingContent = true;
    setPlainText(text);
    m_settingContent = false;
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(position, document()->characterCount() - 1));
    setTextCursor(cursor);
    setScrollFraction(fraction);
    m_highlighter->highlightFullText();
}

void CodeEditorView::setZoom(double zoom)
{
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    setFont(CVDesignTokens::systemFont(kFontPoints, CVDesignTokens::Weight::regular, true, zoom));
    m_highlighter->highlightFullText();
}

std::pair<int, int> CodeEditorView::visibleBlocks() const
{
    const QTextBlock first = firstVisibleBlock();
    if (!first.isValid())
        return {0, -1};
    const QTextBlock last = cursorForPosition(QPoint(0, viewport()->height() - 1)).block();
    return {first.blockNumber(), std::max(first.blockNumber(), last.blockNumber())};
}

double CodeEditorView::scrollFraction() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->maximum() > bar->minimum()
               ? double(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum())
               : 0.0;
}

void CodeEditorView::setScrollFraction(double fraction)
{
    m_pendingFraction = std::clamp(fraction, 0.0, 1.0);
    m_restorePending = true;
    applyScrollFraction();
    if (isVisible())
        m_restoreSettle->start();
}

void CodeEditorView::applyScrollFraction()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->minimum() + qRound(m_pendingFraction * (bar->maximum() - bar->minimum())));
}

void CodeEditorView::setTheme(const AppTheme &theme)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Base, theme.editorBackground.color());
    colours.setColor(QPalette::Text, theme.editorText.color());
    setPalette(colours);
    setCursorWidth(2);
    m_highlighter->updateTheme(theme.isDark);
    m_highlighter->setBaseTextColor(theme.editorText.color());
}

void CodeEditorView::showEvent(QShowEvent *event)
{
    LineNumberedEdit::showEvent(event);
    // The scroll range is known only once laid out at its size.
    if (m_restorePending) {
        applyScrollFraction();
        m_restoreSettle->start();
    }
}

} // namespace corvane

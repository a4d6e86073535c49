/*
 * Sets up the notes editor on CodeEditorView, wrapping lines at the widget's width and forcing
 * highlighting in the given language.
 */
#include "Views/Notes/MarkdownEditorView.h"

namespace corvane {

MarkdownEditorView::MarkdownEditorView(const AppTheme &theme, const QString &language, QWidget *parent)
    : CodeEditorView(QString(), theme, 1.0, parent), m_language(language)
{
    setObjectName(QStringLiteral("markdownEditor"));
    setAccessibleName(QStringLiteral("Markdown editor"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    highlighter()->setLanguageOverride(language);
    highlighter()->setEnabled(true);
}

} // namespace corvane

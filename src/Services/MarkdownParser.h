#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "Models/AppTheme.h"

namespace corvane {

// The three preview style sheets.
enum class PreviewMode { standard, serif, monospace };

// Markdown to HTML for the previews, line by line with ICU regular expressions: fenced code,
// raw HTML lines (sanitised), headings with ids, rules, quotes, task lists, flat lists, pipe
// tables and one paragraph per line; inline: emoji shortcodes, wiki links, images, links,
// bold, italic, code spans. Pure functions; any thread.
namespace MarkdownParser {

QString buildHTML(const QString &markdown, const CSSColors &colors, PreviewMode mode = PreviewMode::standard,
                  bool includeMermaid = false);
QString buildBodyHTML(const QString &markdown, PreviewMode mode = PreviewMode::standard);
// The whole page around an already rendered body: doctype, one style sheet, the body.
QString pageHTML(const QString &bodyHTML, const CSSColors &colors, PreviewMode mode = PreviewMode::standard);
QString css(PreviewMode mode, const CSSColors &colors);

QString markdownToHTML(const QString &markdown);
QString inlineMarkdown(const QString &text);
QString inlineMarkdownFormatting(const QString &escaped);
QString replaceEmojiShortcodes(const QString &text);
std::optional<QString> parseTable(const QStringList &lines, qsizetype startIndex, qsizetype &endIndex);
QString slugify(const QString &text);
QString escapeHTML(const QString &text);

// A raw HTML line with everything that could run or load script taken out: unknown or unsafe
// elements are shown as text, "on…" and other unknown attributes dropped, unsafe URLs refused.
QString sanitizeHTMLLine(const QString &line);
// The URL as an attribute may carry it, or "#" when its scheme could run script.
QString safeURL(const QString &url, bool image);

} // namespace MarkdownParser

} // namespace corvane

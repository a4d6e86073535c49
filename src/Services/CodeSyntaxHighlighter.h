#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include "Services/HighlightService.h"

class QTimer;

namespace corvane {



// One coloured stretch of one line: characters [start, start + length).
struct ColourRun
{
    int start = 0;
    int length = 0;
    QColor color;
    bool operator==(const ColourRun &) const = default;
};

// Colours the text of one document through the highlighter service. The colours are layout
// formats: they make no undo step and change no text. After an edit of characters the whole
// text is highlighted again, debounced, off the GUI thread (typing never waits); the answer is
// applied to the blocks in view first, then to the rest in slices. An answer for a text that
// has changed since is dropped. Without an answer the text keeps the base colour.
class CodeSyntaxHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    CodeSyntaxHighlighter(QTextDocument *document, const QColor &baseTextColor, bool isDark);

    void setFileExtension(const QString &extension) { m_fileExtension = extension; }
    QString fileExtension() const { return m_fileExtension; }
    // A language identifier used instead of the extension's.
    void setLanguageOverride(const std::optional<QString> &language) { m_languageOverride = language; }
    // When false, edits do not re-colour (highlightFullText() still does).
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    // Stores the darkness; the text keeps its colours until the next whole-text pass.
    void updateTheme(bool isDark);
    bool isDarkTheme() const { return m_dark; }
    void setBaseTextColor(const QColor &color);
    QColor baseTextColor() const { return m_baseTextColor; }

    // Highlights the whole text now (no debounce).
    void highlightFullText();
    // The blocks [first, last] in view, coloured before the rest.
    void setVisibleBlocks(std::function<std::pair<int, int>()> visibleBlocks) { m_visibleBlocks = std::move(visibleBlocks); }
    void setDebounceInterval(int milliseconds);
    // Tests and measurements: requests sent, and whether the text as it stands is coloured.
    int requestCount() const { return m_requests; }
    // An edit's re-colouring waits for its debounce.
    bool isRecolourPending() const;
    // Colours are being laid onto the text (the document reports each block as changed).
    bool isApplying() const { return m_applying; }
    bool isCurrent() const { return m_appliedGeneration == m_generation && !m_applying && m_nextBlock < 0; }

    static QString languageName(const QString &extension);
    static bool supportsExtension(const QString &extension);
    // The diff renderer's hook, for a worker thread: the lines of `text` (split at line feeds,
    // n line feeds give n + 1 lines) with their colours, comments made more readable; none when
    // the highlighter cannot colour the text.
    static std::optional<QList<QList<ColourRun>>> highlightedDiffLines(const QString &text, const QString &extension,
                                                                       bool isDark);
    // A result split into lines with colours (the pure half of highlightedDiffLines).
    static QList<QList<ColourRun>> diffLines(const QString &text, const HighlightResult &result, bool isDark);
    static QColor readableCommentColor(bool isDark);
    static bool isAtomOneComment(const QColor &color, bool isDark);

Q_SIGNALS:
    // The text as it stands is fully coloured.
    void highlighted();

protected:
    void highlightBlock(const QString &text) override;

private:
    void onContentsChange(int position, int removed, int added);
    void request();
    void apply(quint64 generation, const HighlightResult &result);
    void applyNextSlice();
    void colourBlock(const QTextBlock &block);
    QString language() const;

    QString m_fileExtension;
    std::optional<QString> m_languageOverride;
    QColor m_baseTextColor;
    bool m_enabled = false;
    bool m_dark = true;
    bool m_applying = false;
    int m_revision = 0;
    quint64 m_generation = 0;
    quint64 m_appliedGeneration = 0;
    int m_requests = 0;
    int m_nextBlock = -1;
    QTimer *m_debounce = nullptr;
    std::function<std::pair<int, int>()> m_visibleBlocks;
    // The answer being laid onto the text, and its formats by class chain.
    QList<HighlightRun> m_runs;
    QHash<QString, QTextCharFormat> m_formats;
};

} // namespace corvane

/*
 * Colours a document's code asynchronously: each real content change bumps a generation and, after
 * a debounce, the whole raw text is sent to HighlightService, whose answer is applied only if no
 * change came in the meantime. An applied answer becomes per-block BlockColours user data, first
 * for the blocks in view and then for the rest in time-limited slices queued on the event loop.
 * highlightBlock paints from that data over the base colour, and m_applying makes onContentsChange
 * ignore changes made while colouring. Static helpers map file extensions to language names and
 * cut an answer into per-line colour runs for diffs.
 */
#include "Services/CodeSyntaxHighlighter.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include "Services/HighlightService.h"
#include "Services/HighlightTheme.h"

namespace corvane {

namespace {

// The colour ranges of one block from the last answer.
struct BlockColours : QTextBlockUserData
{
    // Offsets relative to the block's start, not the document's.
    QList<QTextLayout::FormatRange> ranges;
    // Lets applyNextSlice skip blocks already coloured from this answer by the visible-blocks
    // pass.
    quint64 generation = 0; // the answer they came from
};

// About six milliseconds of colouring per slice.
constexpr qint64 kSliceNanoseconds = 6'000'000;

// Built once, on first call; an extension found in no row falls through languageName to the
// extension itself.
const QHash<QString, QString> &languageTable()
{
    static const QHash<QString, QString> table = [] {
        const QList<std::pair<const char *, QStringList>> rows{
            {"javascript", {"js", "mjs", "cjs", "jsx"}},
            {"typescript", {"ts", "tsx"}},
            {"xml", {"html", "htm", "vue", "svelte", "xml", "xsl", "xslt", "svg", "plist"}},
            {"css", {"css"}},
            {"scss", {"scss"}},
            {"less", {"less"}},
            {"json", {"json"}},
            {"graphql", {"graphql", "gql"}},
            {"swift", {"swift"}},
            {"objectivec", {"m", "mm", "h"}},
            {"c", {"c"}},
            {"cpp", {"cc", "cpp", "cxx", "c++", "hpp", "hxx", "h++"}},
            {"rust", {"rs"}},
            {"go", {"go"}},
            {"zig", {"zig"}},
            {"d", {"d"}},
            {"nim", {"nim"}},
            {"java", {"java"}},
            {"kotlin", {"kt", "kts"}},
            {"scala", {"scala", "sc"}},
            {"groovy", {"groovy", "gvy", "gradle"}},
            {"clojure", {"clj", "cljs", "cljc"}},
            {"csharp", {"cs"}},
            {"fsharp", {"fs", "fsi", "fsx"}},
            {"vbnet", {"vb"}},
            {"python", {"py", "pyw"}},
            {"ruby", {"rb", "podfile", "gemfile"}},
            {"php", {"php"}},
            {"perl", {"pl", "pm"}},
            {"lua", {"lua"}},
            {"r", {"r"}},
            {"julia", {"jl"}},
            {"elixir", {"ex", "exs"}},
            {"erlang", {"erl", "hrl"}},
            {"haskell", {"hs"}},
            {"ocaml", {"ml", "mli"}},
            {"lisp", {"lisp", "cl", "el"}},
            {"scheme", {"scm", "ss", "rkt"}},
            {"tcl", {"tcl"}},
            {"bash", {"sh", "bash", "zsh", "fish"}},
            {"powershell", {"ps1", "psm1", "psd1"}},
            {"dos", {"bat", "cmd"}},
            {"yaml", {"yml", "yaml"}},
            {"ini", {"toml", "ini", "cfg", "conf", "env", "gitignore", "gitattributes"}},
            {"plaintext", {"csv", "rst"}},
            {"markdown", {"md", "markdown"}},
            {"latex", {"tex", "latex"}},
            {"asciidoc", {"adoc", "asciidoc"}},
            {"sql", {"sql"}},
            {"pgsql", {"psql"}},
            {"dockerfile", {"dockerfile"}},
            {"hcl", {"tf", "tfvars"}},
            {"nix", {"nix"}},
            {"cmake", {"cmake"}},
            {"makefile", {"makefile"}},
            {"diff", {"diff", "patch"}},
            {"protobuf", {"proto"}},
            {"thrift", {"thrift"}},
            {"wasm", {"wasm", "wat"}},
            {"x86asm", {"asm", "s"}},
            {"verilog", {"v"}},
            {"vhdl", {"vhd", "vhdl"}},
            {"dart", {"dart"}},
        };
        QHash<QString, QString> byExtension;
        for (const auto &[language, extensions] : rows) {
            for (const QString &extension : extensions)
                byExtension.insert(extension, QString::fromLatin1(language));
        }
        return byExtension;
    }();
    return table;
}

// Components in 0..1, always opaque.
QColor fromComponents(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
}

} // namespace

CodeSyntaxHighlighter::CodeSyntaxHighlighter(QTextDocument *document, const QColor &baseTextColor, bool isDark)
    : QSyntaxHighlighter(document), m_baseTextColor(baseTextColor), m_dark(isDark)
{
    // Single-shot, so a burst of edits restarts the wait and ends in one request 150 ms after the
    // last edit.
    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(150);
    connect(m_debounce, &QTimer::timeout, this, &CodeSyntaxHighlighter::request);
    // Recorded so that the first reported change is compared against the document's current
    // revision.
    m_revision = document->revision();
    connect(document, &QTextDocument::contentsChange, this, &CodeSyntaxHighlighter::onContentsChange);
}

// Case-insensitive: "PY" gives "python"; an unknown "foo" gives "foo" and an empty extension gives
// an empty name.
QString CodeSyntaxHighlighter::languageName(const QString &extension)
{
    const QString lower = extension.toLower();
    return languageTable().value(lower, lower);
}

// Rejects only an empty name and "plaintext" (csv, rst), so an unknown extension such as "foo"
// still counts as supported.
bool CodeSyntaxHighlighter::supportsExtension(const QString &extension)
{
    const QString language = languageName(extension);
    return !language.isEmpty() && language != QLatin1String("plaintext");
}

QString CodeSyntaxHighlighter::language() const
{
    return m_languageOverride ? *m_languageOverride : languageName(m_fileExtension);
}

void CodeSyntaxHighlighter::updateTheme(bool isDark)
{
    // Only stored: it shows once the next answer is applied, because colourBlock reads the theme
    // then.
    m_dark = isDark;
}

void CodeSyntaxHighlighter::setBaseTextColor(const QColor &color)
{
    m_baseTextColor = color;
}

bool CodeSyntaxHighlighter::isRecolourPending() const
{
    return m_debounce->isActive();
}

void CodeSyntaxHighlighter::setDebounceInterval(int milliseconds)
{
    m_debounce->setInterval(milliseconds);
}

void CodeSyntaxHighlighter::onContentsChange(int position, int removed, int added)
{
    Q_UNUSED(position);
    if (m_applying)
        return;
    // Layout changes report a range as changed with its length kept: our own colours make no
    // revision; an input method's composition does, but leaves the characters as they were
    // (its text lives in the layout until committed).
    const int revision = document()->revision();
    // Only same-length changes can be layout-only; any insertion or deletion always falls through
    // and counts as an edit.
    if (removed == added) {
        const bool composing = !document()->findBlock(position).layout()->preeditAreaText().isEmpty();
        if (revision == m_revision || composing) {
            m_revision = revision;
            return;
        }
    }
    m_revision = revision;
    // Makes any answer still in flight stale and stops a slicing pass that is under way.
    ++m_generation;
    // While disabled, the generation still advances so older answers are dropped, but no new
    // request is made.
    if (m_enabled)
        m_debounce->start();
}

void CodeSyntaxHighlighter::highlightFullText()
{
    // Stops a pending debounce so that the same text is not sent twice.
    m_debounce->stop();
    request();
}

void CodeSyntaxHighlighter::request()
{
    const quint64 generation = m_generation;
    QString text = document()->toRawText();
    // Nothing to send: marks this generation applied and reports completion at once.
    if (text.isEmpty()) {
        m_appliedGeneration = generation;
        Q_EMIT highlighted();
        return;
    }
    // Block separators come back as U+2029; swapping one character for another keeps every run
    // offset equal to a document position.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    ++m_requests;
    HighlightService::instance().highlight(language(), text, this,
                                           [this, generation](std::optional<HighlightResult> result) {
                                               if (generation != m_generation)
                                                   return; // the text has changed since
                                               // A failed answer is applied as an empty result,
                                               // which leaves every block in the base colour.
                                               apply(generation, result.value_or(HighlightResult{}));
                                           });
}

void CodeSyntaxHighlighter::apply(quint64 generation, const HighlightResult &result)
{
    m_runs = result.runs;
    m_formats.clear();
    m_appliedGeneration = generation;
    // The blocks in view first, then the rest in slices so the event loop keeps running.
    m_applying = true;
    // The callback gives first and last block numbers; a negative first is clamped to zero and an
    // invalid block ends the pass.
    if (m_visibleBlocks) {
        const auto [first, last] = m_visibleBlocks();
        for (int number = std::max(0, first); number <= last; ++number) {
            const QTextBlock block = document()->findBlockByNumber(number);
            if (!block.isValid())
                break;
            colourBlock(block);
        }
    }
    m_applying = false;
    // Slicing starts again from block 0, but the blocks just coloured carry this generation and
    // are skipped.
    m_nextBlock = 0;
    applyNextSlice();
}

void CodeSyntaxHighlighter::colourBlock(const QTextBlock &block)
{
    const HighlightTheme &theme = HighlightTheme::atomOne(m_dark);
    const int start = block.position();
    // block.length() counts the separator, so end stops just before it.
    const int end = start + block.length() - 1;
    auto *colours = new BlockColours;
    colours->generation = m_appliedGeneration;
    // Runs are in text order and do not overlap: the first one ending past the block's start.
    auto run = std::partition_point(m_runs.cbegin(), m_runs.cend(),
                                    [start](const HighlightRun &r) { return r.end <= start; });
    for (; run != m_runs.cend() && run->start < end; ++run) {
        // Formats are cached by their joined scope list and cleared whenever a new answer or pass
        // ends.
        const QString key = run->scopes.join(QLatin1Char('|'));
        auto format = m_formats.constFind(key);
        if (format == m_formats.cend())
            format = m_formats.insert(key, theme.format(run->scopes));
        const int from = std::max(run->start, start);
        const int to = std::min(run->end, end);
        // Clips the run to the block: for a block at 10..20, a run 5..12 gives the range {0, 2}.
        if (to > from)
            colours->ranges.append({from - start, to - from, *format});
    }
    QTextBlock target = block;
    // setUserData needs a non-const block, hence the copy; the document then owns the data.
    target.setUserData(colours);
    // Runs highlightBlock for this block, which reads the data just attached.
    rehighlightBlock(block);
}

void CodeSyntaxHighlighter::applyNextSlice()
{
    // -1 means no pass is pending.
    if (m_nextBlock < 0)
        return;
    if (m_appliedGeneration != m_generation) {
        m_nextBlock = -1; // a newer answer will come
        return;
    }
    // A slice ends after a few milliseconds of work, however long its lines.
    QElapsedTimer slice;
    slice.start();
    m_applying = true;
    QTextBlock block = document()->findBlockByNumber(m_nextBlock);
    for (; block.isValid() && slice.nsecsElapsed() < kSliceNanoseconds; block = block.next()) {
        const auto *colours = static_cast<const BlockColours *>(block.userData());
        if (!colours || colours->generation != m_appliedGeneration)
            colourBlock(block);
    }
    m_applying = false;
    if (block.isValid()) {
        m_nextBlock = block.blockNumber();
        // Yields to the event loop before continuing from the first block not reached.
        QTimer::singleShot(0, this, &CodeSyntaxHighlighter::applyNextSlice);
        return;
    }
    m_nextBlock = -1;
    // Every block now holds its own ranges, so the runs and the format cache are no longer needed.
    m_runs.clear();
    m_formats.clear();
    Q_EMIT highlighted();
}

void CodeSyntaxHighlighter::highlightBlock(const QString &text)
{
    QTextCharFormat base;
    base.setForeground(m_baseTextColor);
    // The base colour first, so characters outside every range, and blocks without data, still get
    // it.
    setFormat(0, int(text.size()), base);
    const auto *colours = static_cast<const BlockColours *>(currentBlockUserData());
    if (!colours)
        return;
    for (const QTextLayout::FormatRange &range : colours->ranges) {
        // Ranges are in start order, so once one begins past the text, every later one does too.
        if (range.start >= text.size())
            break;
        QTextCharFormat format = range.format;
        // A scope whose theme format sets no foreground keeps the base colour instead of the
        // default one.
        if (!format.hasProperty(QTextFormat::ForegroundBrush))
            format.setForeground(m_baseTextColor);
        setFormat(range.start, std::min<int>(range.length, int(text.size()) - range.start), format);
    }
}

QColor CodeSyntaxHighlighter::readableCommentColor(bool isDark)
{
    // Used by diffLines in place of the theme's comment colour.
    return isDark ? fromComponents(0.761, 0.808, 0.859) : fromComponents(0.247, 0.282, 0.329);
}

bool CodeSyntaxHighlighter::isAtomOneComment(const QColor &color, bool isDark)
{
    const QColor rgb = color.toRgb();
    if (!rgb.isValid())
        return false;
    const double red = isDark ? 0.361 : 0.627, green = isDark ? 0.388 : 0.631, blue = isDark ? 0.439 : 0.655;
    // Matches within 0.03 on each channel, so a colour that was converted or rounded still
    // matches.
    return std::abs(rgb.redF() - red) < 0.03 && std::abs(rgb.greenF() - green) < 0.03 &&
        std::abs(rgb.blueF() - blue) < 0.03;
}

QList<QList<ColourRun>> CodeSyntaxHighlighter::diffLines(const QString &text, const HighlightResult &result, bool isDark)
{
    const HighlightTheme &theme = HighlightTheme::atomOne(isDark);
    QList<QList<ColourRun>> lines;
    // Start offset of each line: "a\nbc" gives {0, 2}.
    QList<int> starts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n'))
            starts.append(int(i) + 1);
    }
    lines.resize(starts.size());
    for (const HighlightRun &run : result.runs) {
        QColor color = theme.style(run.scopes).color;
        if (!color.isValid())
            continue;
        if (isAtomOneComment(color, isDark))
            color = readableCommentColor(isDark);
        // A run may span lines (a block comment): cut at every line feed.
        auto line = std::upper_bound(starts.cbegin(), starts.cend(), run.start) - starts.cbegin() - 1;
        for (; line < starts.size() && starts.at(line) < run.end; ++line) {
            const int lineStart = starts.at(line);
            // Excludes the line feed; the last line ends at the end of the text.
            const int lineEnd = line + 1 < starts.size() ? starts.at(line + 1) - 1 : int(text.size());
            const int from = std::max(run.start, lineStart);
            const int to = std::min(run.end, lineEnd);
            if (to > from)
                lines[line].append({from - lineStart, to - from, color});
        }
    }
    return lines;
}

std::optional<QList<QList<ColourRun>>> CodeSyntaxHighlighter::highlightedDiffLines(const QString &text,
                                                                                    const QString &extension, bool isDark)
{
    std::optional<HighlightResult> result = HighlightService::highlightBlocking(languageName(extension), text);
    // A failed highlight for the mapped language is retried with automatic detection before giving
    // up.
    if (!result)
        result = HighlightService::highlightBlocking(QStringLiteral("auto"), text);
    if (!result)
        return std::nullopt;
    return diffLines(text, *result, isDark);
}

} // namespace corvane

/*
 * Tests MarkdownParser's HTML output, mostly through a data table that pairs Markdown input with
 * the exact expected HTML, covering block syntax, inline syntax and hostile markup. Further slots
 * check the length guards that skip inline formatting and use time limits to catch inputs that
 * could stall. A randomized comparison checks the hand-written link and image scanner against ICU
 * regular expressions that serve as its definition. The remaining slots check slugs, the emoji
 * shortcode table, the page wrapper and the style sheets.
 */
#include <memory>

#include <unicode/regex.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include "Services/EmojiShortcodes.h"
#include "Services/MarkdownParser.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace Qt::StringLiterals;

class MarkdownParserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rendersBlocksAndInlines_data();
    void rendersBlocksAndInlines();
    void lengthGuardsSkipFormatting();
    void listMarkersAloneDoNotStall();
    void linksAndImagesAsTheirPatterns();
    void slugsAndEmojiTable();
    void pageAndStyleSheets();
};

void MarkdownParserTest::rendersBlocksAndInlines_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("html");
    // Adds one named row; keeps the long table of cases to one call per case.
    const auto row = [](const char *name, const QString &markdown, const QString &html) {
        QTest::newRow(name) << markdown << html;
    };
    row("empty", u""_s, u""_s);
    row("paragraphs", u"Line one\n\nLine two"_s, u"<p>Line one</p>\n<p>Line two</p>"_s);
    row("heading", u"# Title"_s, u"<h1 id=\"title\">Title</h1>"_s);
    // Leading spaces stop a heading, and the spaces are kept in the paragraph text.
    row("indented heading", u"  # Title"_s, u"<p>  # Title</p>"_s);
    row("seven hashes", u"####### x"_s, u"<p>####### x</p>"_s);
    // Closing hashes are not stripped; they remain part of the heading text.
    row("closing hashes", u"## A ##"_s, u"<h2 id=\"a\">A ##</h2>"_s);
    // Repeated headings get identical ids, with no numeric suffix.
    row("same ids", u"## Setup\n## Setup"_s, u"<h2 id=\"setup\">Setup</h2>\n<h2 id=\"setup\">Setup</h2>"_s);
    // The fence's language word is dropped, and the body is HTML-escaped.
    row("fence", u"```text\nlet a = 1 < 2\n```"_s, u"<pre><code>let a = 1 &lt; 2</code></pre>"_s);
    // An unclosed fence runs to the end of the input, blank lines included.
    row("unclosed fence", u"```\na\n\nb"_s, u"<pre><code>a\n\nb</code></pre>"_s);
    row("raw html", u"<div class=\"note\">"_s, u"<div class=\"note\">"_s);
    row("not a tag", u"<3 you"_s, u"<p>&lt;3 you</p>"_s);
    // data-line is the zero-based index of the source line, so the fifth line gives 4.
    row("task at index 4", u"a\nb\nc\nd\n- [x] done"_s,
        u"<p>a</p>\n<p>b</p>\n<p>c</p>\n<p>d</p>\n<ul class=\"task-list\"><li><label><input type=\"checkbox\" "
        "data-line=\"4\" checked> done</label></li></ul>"_s);
    // The box is checked when "[x]" appears anywhere in the item, even though the marker itself is
    // "[ ]".
    row("task checked anywhere", u"- [ ] see [x]"_s,
        u"<ul class=\"task-list\"><li><label><input type=\"checkbox\" data-line=\"0\" checked> see [x]</label></li></ul>"_s);
    row("numbered", u"1. a\n2. b"_s, u"<ol><li>a</li><li>b</li></ol>"_s);
    // Indented markers do not nest; both items join one flat list.
    row("indent is no nesting", u"- a\n  - b"_s, u"<ul><li>a</li><li>b</li></ul>"_s);
    // Consecutive quote lines join into one paragraph with <br/> between them.
    row("quote", u"> a\n> b"_s, u"<blockquote><p>a<br/>b</p></blockquote>"_s);
    // Only one ">" is taken as the marker; the second is escaped as text.
    row("nested quote marker", u">> a"_s, u"<blockquote><p>&gt; a</p></blockquote>"_s);
    // ":---:" aligns center, "---:" aligns right, and a plain delimiter aligns left, as the next
    // row shows.
    row("table", u"| a | b |\n|:---:|---:|\n| 1 | 2 |"_s,
        u"<table>\n<thead>\n<tr>\n<th style=\"text-align: center\">a</th>\n<th style=\"text-align: right\">b</th>\n"
        "</tr>\n</thead>\n<tbody>\n<tr>\n<td style=\"text-align: center\">1</td>\n<td style=\"text-align: right\">2</td>\n"
        "</tr>\n</tbody>\n</table>"_s);
    row("table without rows", u"| a |\n|---|"_s,
        u"<table>\n<thead>\n<tr>\n<th style=\"text-align: left\">a</th>\n</tr>\n</thead>\n</table>"_s);
    // Delimiter cells with fewer than three dashes do not make a table.
    row("no table without ---", u"| a | b |\n|:-:|--:|"_s, u"<p>| a | b |</p>\n<p>|:-:|--:|</p>"_s);
    // Both the note name and the part after "#" are slugified in the href, and the text after "|"
    // becomes the label.
    row("wiki link", u"[[My Note#Intro Part|see]]"_s,
        u"<p><a class=\"wiki-link\" href=\"corvane://note/my-note#intro-part\" data-note=\"My Note\">see</a></p>"_s);
    // The slug is taken from the escaped text: "Q&A" becomes "Q&amp;A", which lowercases to
    // "q&amp;a" and loses its punctuation to give "qampa".
    row("wiki slug from escaped text", u"[[Q&A]]"_s,
        u"<p><a class=\"wiki-link\" href=\"corvane://note/qampa\" data-note=\"Q&amp;A\">Q&amp;A</a></p>"_s);
    row("image", u"![logo](img.png \"The logo\")"_s, u"<p><img alt=\"logo\" src=\"img.png\"/></p>"_s);
    row("link", u"[setup](docs/setup.md)"_s, u"<p><a href=\"docs/setup.md\">setup</a></p>"_s);
    row("emphasis", u"***x*** **x** *x*"_s,
        u"<p><strong><em>x</em></strong> <strong>x</strong> <em>x</em></p>"_s);
    // Emphasis still applies inside backticks ("a<em>b</em>c"), while the markup inside the span
    // is escaped.
    row("code span after the rest", u"`<b>` `a*b*c`"_s,
        u"<p><code>&lt;b&gt;</code> <code>a<em>b</em>c</code></p>"_s);
    row("emoji", u":+1: ok :notacode:"_s, u"<p>\U0001F44D ok :notacode:</p>"_s);
    // ":foo:" is not a code, and its closing colon is not reused to open ":smile:". Adjacent codes
    // each convert, and lookup is case-sensitive, so ":Smile:" stays as text.
    row("emoji colon used once", u":foo:smile: :smile::smile: :Smile:"_s,
        u"<p>:foo:smile: \U0001F604\U0001F604 :Smile:</p>"_s);
    // A line holding only "\r" is not blank, so it becomes its own paragraph, and every CR stays
    // in the output.
    row("carriage returns kept", u"a\r\n\r\nb\r"_s, u"<p>a\r</p>\n<p>\r</p>\n<p>b\r</p>"_s);
    row("heading before a final CR", u"# T\r"_s, u"<h1 id=\"t\">T\r</h1>"_s);
    row("rule", u"---"_s, u"<hr/>"_s);
    // Others' text (pull-request bodies) renders without anything that could run.
    row("script line", u"<script>alert(1)</script>"_s, u"&lt;script&gt;alert(1)&lt;/script&gt;"_s);
    // The event attribute is removed, and the unquoted src value is rewritten in quotes.
    row("event attribute", u"<img src=x onerror=alert(1)>"_s, u"<img src=\"x\">"_s);
    // An unclosed attribute quote means no tag is recognized, so only the opening "<" is escaped.
    row("unclosed tag", u"<img src=\"x onerror=alert(1)>"_s, u"&lt;img src=\"x onerror=alert(1)>"_s);
    row("javascript href", u"<a href=\"javascript:alert(1)\">x</a>"_s, u"<a href=\"#\">x</a>"_s);
    // A character entity hiding the scheme still leads to "#".
    row("entity-hidden scheme", u"<a href=\"&#106;avascript:alert(1)\">x</a>"_s, u"<a href=\"#\">x</a>"_s);
    row("iframe and style", u"<iframe src=x></iframe><style>b{}</style>"_s,
        u"&lt;iframe src=x&gt;&lt;/iframe&gt;&lt;style&gt;b{}&lt;/style&gt;"_s);
    // The URL stops at the first ")", its quotes become &quot;, and the final ")" is left as text.
    row("quote in image", u"![x](a\"onerror=\"alert(1))"_s,
        u"<p><img alt=\"x\" src=\"a&quot;onerror=&quot;alert(1\"/>)</p>"_s);
    // The link text keeps the raw quotes, while data-note escapes them.
    row("quote in wiki target", u"[[a\" onmouseover=\"x]]"_s,
        u"<p><a class=\"wiki-link\" href=\"corvane://note/a-onmouseoverx\" data-note=\"a&quot; onmouseover=&quot;x\">"
        "a\" onmouseover=\"x</a></p>"_s);
    // The dangerous target becomes "#", and the URL ends at the first ")", leaving one ")" as
    // text.
    row("javascript link", u"[x](javascript:alert(1))"_s, u"<p><a href=\"#\">x</a>)</p>"_s);
    row("data link", u"[x](data:text/html,hi)"_s, u"<p><a href=\"#\">x</a></p>"_s);
    // A data: URL is refused as a link target but kept as an image source.
    row("data image kept", u"![x](data:image/png;base64,AA)"_s, u"<p><img alt=\"x\" src=\"data:image/png;base64,AA\"/></p>"_s);
    // Title forms: a quote after space, closed by a quote that only space separates from ")".
    row("link titles", u"[a](b 't') [a](b \"t\"  ) [a](b\t\"t') [a](b \"t\" x) [a](b \"\") [a](b \") [a](b'c')"_s,
        u"<p><a href=\"b\">a</a> <a href=\"b\">a</a> <a href=\"b\">a</a> [a](b \"t\" x) <a href=\"b\">a</a> "
        "[a](b \") <a href=\"b'c'\">a</a></p>"_s);
    row("image label may be empty, link label not", u"![](p.png) [](u)"_s, u"<p><img alt=\"\" src=\"p.png\"/> [](u)</p>"_s);
    // Labels may contain "[", so each label starts at the first bracket of its run.
    row("label runs from the first bracket", u"[a [b](c) ![d[e](f)"_s,
        u"<p><a href=\"c\">a [b</a> <img alt=\"d[e\" src=\"f\"/></p>"_s);
    // Long runs the inline pass still sees (under 5,000 graphemes), matched or not.
    const QString brackets(4999, u'[');
    // 4,999 brackets stays under the guard, so the inline pass runs but finds nothing.
    row("run of [", brackets, u"<p>"_s + brackets + u"</p>"_s);
    // The first bracket opens the link, so the label is the other 4,989 brackets followed by "a".
    row("run of [ closing on a link", QString(4990, u'[') + u"a](b)"_s,
        u"<p><a href=\"b\">"_s + QString(4990, u'[').mid(1) + u"a</a></p>"_s);
    // Each repeat is 7 characters, so 714 repeats give 4,998, under the guard once the "> " quote
    // marker is removed.
    const QString unclosed = u"[a](b '"_s.repeated(714);
    row("run of unclosed links", u"> "_s + unclosed, u"<blockquote><p>"_s + unclosed + u"</p></blockquote>"_s);
    // Each repeat is 8 characters: 624 × 8 = 4,992.
    const QString unclosedImages = u"![a](b \""_s.repeated(624);
    row("run of unclosed images", unclosedImages, u"<p>"_s + unclosedImages + u"</p>"_s);
    // Each repeat is 12 characters: 384 × 12 + 1 = 4,609. No title is closed by a quote that only
    // spaces separate from ")".
    const QString titles = u"[a](b \"t\" x "_s.repeated(384) + u")"_s;
    row("run of titles never closed", titles, u"<p>"_s + titles + u"</p>"_s);
}

void MarkdownParserTest::rendersBlocksAndInlines()
{
    QFETCH(QString, markdown);
    QFETCH(QString, html);
    QCOMPARE(MarkdownParser::markdownToHTML(markdown), html);
}

void MarkdownParserTest::lengthGuardsSkipFormatting()
{
    // "**x** " (6 characters) plus 4,995 letters is 5,001, one over the guard, so the emphasis
    // stays literal.
    const QString line = u"**x** "_s + QString(4995, u'a');
    QCOMPARE(MarkdownParser::markdownToHTML(line), u"<p>**x** "_s + QString(4995, u'a') + u"</p>"_s);
    // Emoji of several code points count once: 5,000 of them still get the inline pass.
    QString flags;
    // Each flag is two regional indicators, four UTF-16 units, so the 10,006-unit line only passes
    // if length is counted in graphemes.
    for (int i = 0; i < 2500; ++i)
        flags += u"\U0001F1E9\U0001F1EA"_s;
    QVERIFY(MarkdownParser::markdownToHTML(flags + u" **b**"_s).contains(u"<strong>b</strong>"_s));
    // A table cell of over 10,000 characters also skips inline formatting.
    const QString cell = QString(10001, u'c') + u" **b**"_s;
    QVERIFY(!MarkdownParser::inlineMarkdown(cell).contains(u"<strong>"_s));
}

void MarkdownParserTest::listMarkersAloneDoNotStall()
{
    QElapsedTimer clock;
    clock.start();
    // Marker-only lines, including one ending in CR, become paragraphs. The 30-second limit
    // catches a stall rather than measuring speed.
    QCOMPARE(MarkdownParser::markdownToHTML(u"- \n1. \n- \r\n- a"_s),
             u"<p>- </p>\n<p>1. </p>\n<p>- \r</p>\n<ul><li>a</li></ul>"_s);
    QVERIFY(clock.elapsed() < 30000);
    // Runs that make the wiki pattern backtrack stay linear.
    QString brackets(9999, u'[');
    clock.restart();
    QCOMPARE(MarkdownParser::markdownToHTML(brackets), u"<p>"_s + brackets + u"</p>"_s);
    QVERIFY(clock.elapsed() < 30000);
}

namespace {

// The image and link patterns run by ICU: the definition the renderer's scan keeps to.
QString byPatterns(const QString &text)
{
    // Copies the text between matches and replaces each match with the tag the renderer should
    // produce. The URL goes through safeURL and gets its quotes escaped; image alt text is
    // escaped, link text is not.
    const auto replaceAll = [](const QString &input, const char16_t *pattern, bool image) -> QString {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        std::unique_ptr<icu::RegexPattern> compiled(
            icu::RegexPattern::compile(icu::UnicodeString(pattern), 0, parseError, status));
        // Wraps the QString's UTF-16 buffer, so ICU's match offsets are the same indices that
        // input.mid uses.
        const icu::UnicodeString source(reinterpret_cast<const UChar *>(input.utf16()), int32_t(input.size()));
        std::unique_ptr<icu::RegexMatcher> m(compiled->matcher(source, status));
        const auto group = [&](int index) {
            const icu::UnicodeString value = m->group(index, status);
            return QString(reinterpret_cast<const QChar *>(value.getBuffer()), value.length());
        };
        QString out;
        int32_t copied = 0;
        while (m->find()) {
            const QString url = QString(MarkdownParser::safeURL(group(2), image)).replace(u'"', u"&quot;"_s);
            const QString label = group(1);
            out += input.mid(copied, m->start(status) - copied);
            out += image ? u"<img alt=\"%1\" src=\"%2\"/>"_s.arg(QString(label).replace(u'"', u"&quot;"_s), url)
                         : u"<a href=\"%1\">%2</a>"_s.arg(url, label);
            copied = m->end(status);
        }
        return out + input.mid(copied);
    };
    // Images are replaced first, so their "[...](...)" is gone before the link pattern runs.
    const QString images = replaceAll(text, u"!\\[([^\\]]*)\\]\\(\\s*([^)\\s]+)(?:\\s+[\"'][^)]*[\"'])?\\s*\\)", true);
    return replaceAll(images, u"\\[([^\\]]+)\\]\\(\\s*([^)\\s]+)(?:\\s+[\"'][^)]*[\"'])?\\s*\\)", false);
}

// Characters past ASCII as \uXXXX, for a readable failure.
QString visible(const QString &text)
{
    QString out;
    for (QChar c : text)
        out += c.unicode() < 0x7F && c.unicode() >= 0x20 ? QString(c) : u"\\u%1"_s.arg(int(c.unicode()), 4, 16, QChar(u'0'));
    return out;
}

} // namespace

void MarkdownParserTest::linksAndImagesAsTheirPatterns()
{
    // Random short texts of the characters that matter; "[[" (a wiki link's start) left out.
    const QList<QChar> alphabet{u'[', u']', u'(', u')', u'!', u'"', u'\'', u' ', u'\t', u'\u00A0', u'\u2028', u'a', u'b'};
    // The fixed seed makes any failing text reproducible across runs.
    QRandomGenerator random(42);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = 1 + random.bounded(16);
        while (text.size() < length) {
            const QChar c = alphabet.at(random.bounded(int(alphabet.size())));
            // Skipping a second "[" keeps out "[[", which would start a wiki link the patterns do
            // not model.
            if (!(c == u'[' && text.endsWith(u'[')))
                text += c;
        }
        const QString expected = byPatterns(text);
        if (MarkdownParser::inlineMarkdownFormatting(text) != expected)
            QFAIL(qPrintable(u"«%1» gave «%2», the patterns «%3»"_s.arg(
                visible(text), visible(MarkdownParser::inlineMarkdownFormatting(text)), visible(expected))));
    }
    // Space is what the patterns' "\s" takes, every character of the basic plane.
    std::unique_ptr<icu::RegexPattern> space;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    space.reset(icu::RegexPattern::compile(icu::UnicodeString(u"\\s"), 0, parseError, status));
    // Walks every code unit below the surrogate range. The skipped characters have their own
    // inline meaning and would change the result for other reasons.
    for (char16_t c = 1; c < 0xD800; ++c) {
        if (c == u')' || c == u'*' || c == u'`' || c == u':' || c == u'[' || c == u']')
            continue;
        const icu::UnicodeString one(c);
        std::unique_ptr<icu::RegexMatcher> m(space->matcher(one, status));
        const bool isSpace = m->matches(status);
        const QString html = MarkdownParser::inlineMarkdownFormatting(u"[a](b"_s + QChar(c) + u')');
        // "[a](b<c>)" must be a link to "b" exactly when ICU's \s matches c; otherwise c joins the
        // URL.
        if ((html == u"<a href=\"b\">a</a>"_s) != isSpace)
            QFAIL(qPrintable(u"U+%1 taken as %2"_s.arg(int(c), 4, 16, QChar(u'0')).arg(isSpace ? u"text"_s : u"space"_s)));
    }
}

void MarkdownParserTest::slugsAndEmojiTable()
{
    // Slugs lowercase the text and drop punctuation, and each space becomes "-". So "a - b" keeps
    // its hyphen between two new ones: "a---b".
    QCOMPARE(MarkdownParser::slugify(u"Hello, World!"_s), u"hello-world"_s);
    QCOMPARE(MarkdownParser::slugify(u"a - b"_s), u"a---b"_s);
    QCOMPARE(MarkdownParser::slugify(u"Überblick Straße"_s), u"überblick-straße"_s);
    const auto &table = EmojiShortcodes::map();
    // Aliases map to the same emoji, keys are case-sensitive, and values may be multi-code-point
    // sequences such as a keycap.
    QCOMPARE(table.size(), 1913);
    QCOMPARE(table.value(u"thumbsup"_s), table.value(u"+1"_s));
    QVERIFY(!table.contains(u"THUMBSUP"_s));
    QCOMPARE(table.value(u"zero"_s), u"0\uFE0F\u20E3"_s);
    QCOMPARE(table.value(u"shaking_face"_s), u"\U0001FAE8"_s);
}

void MarkdownParserTest::pageAndStyleSheets()
{
    const CSSColors colors{u"#111111"_s, u"#222222"_s, u"#333333"_s, u"rgba(1, 2, 3, 0.50)"_s, u"#444444"_s};
    // An empty body still yields a full page with the style sheet inlined in <head> and no script
    // tag.
    const QString page = MarkdownParser::buildHTML(QString(), colors);
    QVERIFY(page.startsWith(u"<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>\n<style>\n:root"_s));
    QVERIFY(page.endsWith(u"</style>\n</head>\n<body></body>\n</html>"_s));
    QVERIFY(!page.contains(u"<script"_s));
    const QString standard = MarkdownParser::css(PreviewMode::standard, colors);
    // The second color is used for table borders and the fifth for wiki links.
    QVERIFY(standard.contains(u"th, td { border: 1px solid #222222; padding: 8px 12px; }"_s));
    QVERIFY(standard.contains(u".wiki-link { color: #444444;"_s));
    const QString mono = MarkdownParser::css(PreviewMode::monospace, colors);
    // The monospace sheet has no heading, table or wiki-link rules.
    QVERIFY(!mono.contains(u"h1"_s) && !mono.contains(u"table"_s) && !mono.contains(u"wiki"_s));
}

CORVANE_TEST_MAIN(MarkdownParserTest)
#include "MarkdownParserTest.moc"

/*
 * Turns note Markdown into an HTML preview page. markdownToHTML walks the lines and picks one
 * block rule per line in a fixed order: code fence, raw HTML, over-long line, heading, horizontal
 * rule, quote, task list, bulleted list, numbered list, table, paragraph. Text inside blocks goes
 * through inlineMarkdown, which escapes it and then adds emoji, wiki links, images, links,
 * emphasis and code spans, in that order. Raw HTML lines are rebuilt from an allow-list of
 * elements and attributes. Every link, image and URL attribute passes through safeURL. css and
 * pageHTML wrap the body in a style sheet chosen by PreviewMode.
 */
#include "Services/MarkdownParser.h"

#include <memory>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <QSet>

#include "Models/Note.h"
#include "Platform/TextTools.h"
#include "Services/EmojiShortcodes.h"

namespace corvane {

using namespace Qt::StringLiterals;

namespace {

// Qt and ICU both use UTF-16, so the code units pass across unchanged and in order. Offsets that
// an ICU matcher reports are therefore valid QString indices, and replaceEach relies on this when
// it slices the original text.
icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// One compiled ICU pattern, shared by every call; a matcher is made per use.
class Regex
{
public:
    explicit Regex(const char16_t *pattern)
    {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        m_pattern.reset(icu::RegexPattern::compile(icu::UnicodeString(pattern), 0, parseError, status));
        Q_ASSERT(U_SUCCESS(status));
    }

    // The matcher reads its input in place and does not copy it, so the input must outlive the
    // matcher; the locals in matches and replaceEach do. A null result makes matches report no
    // match and makes replaceEach return the text unchanged.
    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString &input) const
    {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> result(m_pattern->matcher(input, status));
        return U_SUCCESS(status) ? std::move(result) : nullptr;
    }

    bool matches(const QString &text) const
    {
        const icu::UnicodeString input = toIcu(text);
        const auto m = matcher(input);
        UErrorCode status = U_ZERO_ERROR;
        // find(0) resets the matcher and searches the whole text, so a match anywhere counts.
        // Patterns anchored with ^ and $ turn this into a whole-line test.
        return m && m->find(0, status) && U_SUCCESS(status);
    }

    // Every match replaced by what make returns for it, the text between copied.
    template<typename Make>
    QString replaceEach(const QString &text, Make make) const
    {
        return replaceEach(text, make, [](const QString &gap) { return gap; });
    }
    // As above, with the text between matches passed through gap.
    template<typename Make, typename Gap>
    QString replaceEach(const QString &text, Make make, Gap gap) const
    {
        // copied marks the end of the last match. For "a *b* c" with the italic pattern, gap gets
        // "a ", make gets the matcher and "*b*", and the final gap gets " c".
        const icu::UnicodeString input = toIcu(text);
        const auto m = matcher(input);
        if (!m)
            return text;
        QString out;
        int32_t copied = 0;
        UErrorCode status = U_ZERO_ERROR;
        while (m->find() && U_SUCCESS(status)) {
            const int32_t start = m->start(status);
            const int32_t end = m->end(status);
            out += gap(text.mid(copied, start - copied));
            out += make(*m, text.mid(start, end - start));
            copied = end;
        }
        out += gap(text.mid(copied));
        return out;
    }

    // "$1" and "$2" in the template stand for the groups, transformed by each; all else is literal.
    template<typename Transform>
    QString replace(const QString &text, const QString &templ, Transform transform) const
    {
        // Only "$1" and "$2" are placeholders; "$3" or a lone "$" is copied as written. A group
        // number above the pattern's group count yields empty text. With bold and
        // "<strong>$1</strong>", the text "**hi**" becomes "<strong>hi</strong>".
        return replaceEach(text, [&](icu::RegexMatcher &m, const QString &) {
            QString out;
            for (qsizetype i = 0; i < templ.size(); ++i) {
                if (templ.at(i) == u'$' && i + 1 < templ.size() && (templ.at(i + 1) == u'1' || templ.at(i + 1) == u'2')) {
                    const int group = templ.at(i + 1).digitValue();
                    out += transform(group, group <= m.groupCount() ? groupText(m, group) : QString());
                    ++i;
                } else {
                    out += templ.at(i);
                }
            }
            return out;
        });
    }
    QString replace(const QString &text, const QString &templ) const
    {
        return replace(text, templ, [](int, const QString &value) { return value; });
    }

    // Unlike groupText, this tells a group that took no part (start -1, giving nullopt) apart from
    // a group that matched empty text. sanitizeTag uses this to keep title="" as an empty value
    // but a bare checked as a name alone.
    static std::optional<QString> group(icu::RegexMatcher &m, int index)
    {
        UErrorCode status = U_ZERO_ERROR;
        if (m.start(index, status) < 0 || U_FAILURE(status))
            return std::nullopt;
        return groupText(m, index);
    }
    static QString groupText(icu::RegexMatcher &m, int index)
    {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString value = m.group(index, status);
        return U_SUCCESS(status) ? fromIcu(value) : QString();
    }

private:
    std::unique_ptr<icu::RegexPattern> m_pattern;
};

struct Patterns
{
    // Each pattern runs on one line at a time. heading needs white space after one to six hashes,
    // so "#tag" stays a paragraph.
    Regex heading{u"^(#{1,6})\\s+(.+)$"};
    Regex hr{u"^(---|\\*\\*\\*|___)$"};
    // Every task line also matches ul, so markdownToHTML must test task first.
    Regex task{u"^\\s*[-*+]\\s+\\[[ xX]\\]\\s+"};
    Regex ul{u"^\\s*[-*+]\\s+"};
    Regex ulContent{u"^\\s*[-*+]\\s+(.+)$"};
    Regex ol{u"^\\s*\\d+\\.\\s+"};
    Regex olContent{u"^\\s*\\d+\\.\\s+(.+)$"};
    Regex boldItalic{u"\\*\\*\\*(.+?)\\*\\*\\*"};
    Regex bold{u"\\*\\*(.+?)\\*\\*"};
    Regex italic{u"\\*(.+?)\\*"};
    Regex code{u"`([^`]+)`"};
    Regex slugStrip{u"[^\\w\\s-]"};
    Regex slugSpace{u"\\s+"};
    Regex emoji{u":([a-z0-9_+-]+):"};
    // Raw HTML: a tag and one attribute of it.
    Regex tag{u"<(/?)([A-Za-z][A-Za-z0-9-]*)((?:[^>\"']|\"[^\"]*\"|'[^']*')*)>"};
    // Group 1 is the name, group 2 a double-quoted value, group 3 a single-quoted value and group
    // 4 a bare value. A name with no "=" has none of groups 2 to 4.
    Regex attribute{u"([^\\s\"'>/=]+)(?:\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'=<>`]+)))?"};
};

const Patterns &patterns()
{
    // The patterns are compiled on the first call. C++ makes the initialization of a
    // function-local static thread-safe, so concurrent first calls share one instance.
    static const Patterns compiled;
    return compiled;
}

QString trimmedLine(const QString &line)
{
    return NoteText::trimmed(line);
}

// Strips a list or task marker: with the task pattern, "  - [x] buy milk" becomes "buy milk". Any
// later match is returned as it was.
QString removeFirstMatch(const Regex &regex, const QString &text)
{
    bool done = false;
    return regex.replaceEach(text, [&](icu::RegexMatcher &, const QString &whole) {
        if (done)
            return whole;
        done = true;
        return QString();
    });
}

QString quoteAttribute(const QString &value)
{
    // Only the double quote is encoded, because every attribute this file writes is enclosed in
    // double quotes.
    QString out = value;
    return out.replace(u'"', QStringLiteral("&quot;"));
}

// The first three steps of a slug: lower case, strip, spaces to "-".
QString slugBody(const QString &text)
{
    icu::UnicodeString lower = toIcu(text);
    // The root locale keeps lower-casing the same whatever the user's locale is, so slugs do not
    // vary between machines.
    lower.toLower(icu::Locale::getRoot());
    // slugStrip drops every character that is not a word character, white space or "-". slugSpace
    // then turns each run of white space into one "-". For example, "Hello, World!" gives "hello
    // world", then "hello-world".
    const QString stripped = patterns().slugStrip.replace(fromIcu(lower), QString());
    return patterns().slugSpace.replace(stripped, QStringLiteral("-"));
}

// Wiki links by a linear scan: the pattern's runs end where the next "]", "|" or "#" stands,
// which is the same for every start inside a run, so each start is checked in constant time.
QString replaceWikiLinks(const QString &text)
{
    if (!text.contains(QStringLiteral("[[")))
        return text;
    const qsizetype n = text.size();
    // stopA[i]: first index >= i holding "]", "|" or "#"; stopB: "]" or "|"; stopC: "]".
    std::vector<qsizetype> stopA(n + 1, n), stopB(n + 1, n), stopC(n + 1, n);
    // The tables are filled from the end. For "a]b|c", stopA is 1 at indices 0 and 1, 3 at indices
    // 2 and 3, and 5 (that is, n) at indices 4 and 5.
    for (qsizetype i = n - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        stopA[i] = (c == u']' || c == u'|' || c == u'#') ? i : stopA[i + 1];
        stopB[i] = (c == u']' || c == u'|') ? i : stopB[i + 1];
        stopC[i] = c == u']' ? i : stopC[i + 1];
    }
    QString out;
    qsizetype copied = 0;
    qsizetype p = 0;
    while (p + 1 < n) {
        if (text.at(p) != u'[' || text.at(p + 1) != u'[') {
            ++p;
            continue;
        }
        qsizetype at = p + 2;
        const qsizetype targetEnd = stopA[at];
        // An empty target, as in "[[]]" or "[[#x]]", makes no link, and the scan moves on by one
        // character.
        if (targetEnd == at) {
            ++p;
            continue;
        }
        const QString target = text.mid(at, targetEnd - at);
        at = targetEnd;
        std::optional<QString> heading;
        std::optional<QString> label;
        bool ok = true;
        // The heading runs to the next "]" or "|", so it may contain "#". It must not be empty.
        if (at < n && text.at(at) == u'#') {
            const qsizetype end = stopB[at + 1];
            ok = end > at + 1;
            heading = text.mid(at + 1, end - at - 1);
            at = end;
        }
        if (ok && at < n && text.at(at) == u'|') {
            // The label runs to the next "]", so it may contain "|" or "#".
            const qsizetype end = stopC[at + 1];
            ok = end > at + 1;
            label = text.mid(at + 1, end - at - 1);
            at = end;
        }
        ok = ok && at + 1 < n && text.at(at) == u']' && text.at(at + 1) == u']';
        if (!ok) {
            // A failed try moves on by only one character, so a "[[" inside the rejected text can
            // still start a link.
            ++p;
            continue;
        }
        const QString name = trimmedLine(target);
        // For "[[My Note#Part One|see]]", the address is the note prefix plus "my-note#part-one",
        // data-note is "My Note" and the link text is "see". Without a label, the trimmed name is
        // shown.
        QString address = QStringLiteral("corvane://note/") + slugBody(name);
        if (heading)
            address += u'#' + slugBody(trimmedLine(*heading));
        out += text.mid(copied, p - copied);
        // The name and label come from text that escapeHTML has already handled, so only the
        // double quote still needs encoding here, inside the attributes.
        out += QStringLiteral("<a class=\"wiki-link\" href=\"%1\" data-note=\"%2\">%3</a>")
                   .arg(quoteAttribute(address), quoteAttribute(name), label ? trimmedLine(*label) : name);
        p = at + 2;
        copied = p;
    }
    out += text.mid(copied);
    return out;
}

// White space as the patterns' "\s" takes it.
bool isSpace(QChar c)
{
    return u_isUWhiteSpace(c.unicode());
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

// Images and links by a linear scan: "![alt](url "title")" and "[label](url 'title')", the
// label running to the next "]", the url to the next ")" or space, a title from a quote after
// space to a quote that only space separates from the next ")". Each part has one way to
// match from a given start, so with tables of what comes next every "[" is checked in constant
// time; a backtracking engine spends the whole line on each "[" of a long run.
template<typename Make>
QString replaceLinks(const QString &text, bool image, Make make)
{
    // Without "](" no image or link can match, so the tables are never built.
    if (!text.contains(QStringLiteral("](")))
        return text;
    const qsizetype n = text.size();
    // next*[i]: the first index >= i holding it, n when none; lastSolid[i]: the last index < i
    // that is not space, -1 when none.
    std::vector<qsizetype> nextBracket(n + 1, n), nextParen(n + 1, n), nextSolid(n + 1, n), nextStop(n + 1, n);
    std::vector<qsizetype> lastSolid(n + 1, -1);
    for (qsizetype i = n - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        const bool space = isSpace(c);
        nextBracket[i] = c == u']' ? i : nextBracket[i + 1];
        nextParen[i] = c == u')' ? i : nextParen[i + 1];
        nextSolid[i] = space ? nextSolid[i + 1] : i;
        nextStop[i] = (space || c == u')') ? i : nextStop[i + 1];
    }
    // lastSolid is filled forward. For "a b" it is -1 at index 0, 0 at indices 1 and 2, and 2 at
    // index 3.
    for (qsizetype i = 1; i <= n; ++i)
        lastSolid[i] = isSpace(text.at(i - 1)) ? lastSolid[i - 1] : i - 1;

    // The end of a match starting at p, or -1.
    const auto matchAt = [&](qsizetype p, qsizetype &labelEnd, qsizetype &urlStart, qsizetype &urlEnd) -> qsizetype {
        // For [a](b "t"): the label ends at 2 and "(" follows; the url is "b", from 4 to 5; a
        // quote stands at 6 after the space; the next ")" is at 9, and the last non-space before
        // it, at 8, is a quote; so the match ends at 10. The title is checked but then dropped,
        // because make sees only the label and the url.
        const qsizetype labelStart = p + (image ? 2 : 1);
        labelEnd = nextBracket[labelStart];
        // There must be a character after "]", and it must be "(". A link needs a non-empty label,
        // while an image may have an empty alt.
        if (labelEnd >= n - 1 || (!image && labelEnd == labelStart) || text.at(labelEnd + 1) != u'(')
            return -1;
        urlStart = nextSolid[labelEnd + 2];
        urlEnd = nextStop[urlStart];
        // Rejects an empty url, and also a url that reaches the end of the text with no ")" or
        // space after it.
        if (urlEnd == urlStart || urlEnd == n)
            return -1;
        const qsizetype afterSpace = nextSolid[urlEnd];
        if (afterSpace > urlEnd && afterSpace < n && isQuote(text.at(afterSpace))) {
            const qsizetype close = nextParen[afterSpace + 1];
            if (close < n) {
                const qsizetype last = lastSolid[close];
                if (last > afterSpace && isQuote(text.at(last)))
                    return close + 1;
            }
        }
        // Without a title, only space may stand between the url and ")".
        if (afterSpace < n && text.at(afterSpace) == u')')
            return afterSpace + 1;
        return -1;
    };

    QString out;
    qsizetype copied = 0;
    qsizetype p = 0;
    while (p < n) {
        const bool starts = image ? (text.at(p) == u'!' && p + 1 < n && text.at(p + 1) == u'[') : text.at(p) == u'[';
        qsizetype labelEnd = 0, urlStart = 0, urlEnd = 0;
        const qsizetype end = starts ? matchAt(p, labelEnd, urlStart, urlEnd) : -1;
        if (end < 0) {
            ++p;
            continue;
        }
        const qsizetype labelStart = p + (image ? 2 : 1);
        out += QStringView(text).mid(copied, p - copied);
        out += make(text.mid(labelStart, labelEnd - labelStart), text.mid(urlStart, urlEnd - urlStart));
        // The scan resumes after the match, so a match's label is never searched again for another
        // link.
        p = copied = end;
    }
    // With no match, the original string is returned rather than the copy built so far.
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

bool isLetterAt(const QString &text, qsizetype index)
{
    const QChar c = text.at(index);
    // A letter outside the basic plane is stored as a surrogate pair and is tested as one code
    // point. A tag name that starts with such a letter therefore still counts as raw HTML.
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::isLetter(QChar::surrogateToUcs4(c, text.at(index + 1)));
    return c.isLetter();
}

// Numeric entities and the named ones browsers use to hide a scheme, decoded for the check.
QString decodeForCheck(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == u'&') {
            const qsizetype semi = value.indexOf(u';', i);
            const QString entity = semi > i ? value.mid(i + 1, semi - i - 1).toLower() : QString();
            bool ok = false;
            uint code = 0;
            if (entity.startsWith(u"#x"))
                code = entity.mid(2).toUInt(&ok, 16);
            else if (entity.startsWith(u'#'))
                code = entity.mid(1).toUInt(&ok, 10);
            // "&#x6A;" gives "j". An "&" with no later ";", a code of 0 or above 0x10FFFF, and any
            // other named entity are copied as written.
            if (ok && code > 0 && code <= 0x10FFFF) {
                out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
                i = semi;
                continue;
            }
            if (entity == u"colon" || entity == u"tab" || entity == u"newline") {
                // Tab and newline become a space, and safeURL then drops that space along with
                // every other character up to 0x20.
                out += entity == u"colon" ? QStringLiteral(":") : QStringLiteral(" ");
                i = semi;
                continue;
            }
        }
        out += value.at(i);
    }
    return out;
}

const QSet<QString> &allowedElements()
{
    static const QSet<QString> names{
        u"a"_s,      u"abbr"_s,    u"b"_s,     u"bdi"_s,    u"bdo"_s,   u"blockquote"_s, u"br"_s,
        u"caption"_s, u"center"_s, u"cite"_s,  u"code"_s,   u"col"_s,   u"colgroup"_s,   u"dd"_s,
        u"del"_s,    u"details"_s, u"dfn"_s,   u"div"_s,    u"dl"_s,    u"dt"_s,         u"em"_s,
        u"figcaption"_s, u"figure"_s, u"font"_s, u"h1"_s,   u"h2"_s,    u"h3"_s,         u"h4"_s,
        u"h5"_s,     u"h6"_s,      u"hr"_s,    u"i"_s,      u"img"_s,   u"ins"_s,        u"kbd"_s,
        u"li"_s,     u"mark"_s,    u"ol"_s,    u"p"_s,      u"picture"_s, u"pre"_s,      u"q"_s,
        u"rp"_s,     u"rt"_s,      u"ruby"_s,  u"s"_s,      u"samp"_s,  u"small"_s,      u"source"_s,
        u"span"_s,   u"strike"_s,  u"strong"_s, u"sub"_s,   u"summary"_s, u"sup"_s,      u"table"_s,
        u"tbody"_s,  u"td"_s,      u"tfoot"_s, u"th"_s,     u"thead"_s, u"tr"_s,         u"tt"_s,
        u"u"_s,      u"ul"_s,      u"var"_s,   u"wbr"_s};
    return names;
}

const QSet<QString> &allowedAttributes()
{
    static const QSet<QString> names{u"align"_s, u"alt"_s,     u"border"_s, u"cellpadding"_s, u"cellspacing"_s,
                                     u"checked"_s, u"cite"_s,  u"class"_s,  u"color"_s,   u"colspan"_s,
                                     u"datetime"_s, u"dir"_s,  u"disabled"_s, u"height"_s, u"href"_s,
                                     u"id"_s,    u"lang"_s,    u"name"_s,   u"open"_s,    u"rowspan"_s,
                                     u"size"_s,  u"src"_s,     u"srcset"_s, u"start"_s,   u"summary"_s,
                                     u"title"_s, u"type"_s,    u"valign"_s, u"width"_s};
    return names;
}

QString sanitizeTag(icu::RegexMatcher &m)
{
    const bool closing = !Regex::groupText(m, 1).isEmpty();
    const QString name = Regex::groupText(m, 2).toLower();
    const QString whole = Regex::groupText(m, 0);
    // A tag whose element is not on the allow-list is shown as text, so "<script>" appears
    // literally.
    if (!allowedElements().contains(name))
        return MarkdownParser::escapeHTML(whole);
    // A closing tag is rebuilt from its name alone, and anything after the name is dropped.
    if (closing)
        return QStringLiteral("</") + name + u'>';
    QString out = u'<' + name;
    const QString attributes = Regex::groupText(m, 3);
    // Attribute names are compared in lower case and written in lower case. An attribute that is
    // not on the allow-list vanishes.
    out += patterns().attribute.replaceEach(attributes, [&](icu::RegexMatcher &a, const QString &) -> QString {
        const QString key = Regex::groupText(a, 1).toLower();
        if (!allowedAttributes().contains(key))
            return {};
        std::optional<QString> value;
        // Groups 2, 3 and 4 hold the double-quoted, single-quoted and bare forms; at most one of
        // them takes part.
        for (int g = 2; g <= 4 && !value; ++g)
            value = Regex::group(a, g);
        if (!value)
            return u' ' + key;
        QString text = *value;
        // href and cite are checked as links, which refuses every data: URL. src and srcset are
        // checked as images, which may keep a non-SVG data:image URL.
        if (key == u"href" || key == u"src" || key == u"cite" || key == u"srcset")
            text = MarkdownParser::safeURL(text, key != u"href" && key != u"cite");
        // Angle brackets are encoded here, and quoteAttribute then encodes the double quote,
        // because the value is written back in double quotes whatever quotes it had before.
        text.replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
        return QStringLiteral(" %1=\"%2\"").arg(key, quoteAttribute(text));
    }, [](const QString &) { return QString(); });
    // Whatever the attribute pattern did not take (stray quotes, "/") is left out.
    const bool selfClosing = attributes.trimmed().endsWith(u'/');
    return out + (selfClosing ? QStringLiteral("/>") : QStringLiteral(">"));
}

QString blockOf(const QStringList &items, const QString &open, const QString &close)
{
    return open + items.join(QString()) + close;
}

// A list of one kind: the start line, then every following line the item test matches.
// Nothing when the start line is no item ("- " alone), so it goes on to the later rules.
std::optional<QString> parseList(const QStringList &lines, qsizetype &i, const Regex &start, const Regex &item,
                                 const QString &open, const QString &close)
{
    if (!start.matches(lines.at(i)))
        return std::nullopt;
    QStringList items;
    qsizetype at = i;
    // Only lines with text after the marker count. For the lines "- a", "- ", "- b", the list
    // holds "a" alone. The "- " line matches start but not item, so it falls through to a
    // paragraph.
    while (at < lines.size() && item.matches(lines.at(at))) {
        items.append(QStringLiteral("<li>") + MarkdownParser::inlineMarkdown(removeFirstMatch(start, lines.at(at)))
                     + QStringLiteral("</li>"));
        ++at;
    }
    if (items.isEmpty())
        return std::nullopt;
    i = at;
    return blockOf(items, open, close);
}

} // namespace

namespace MarkdownParser {

QString escapeHTML(const QString &text)
{
    QString out = text;
    // The ampersand goes first; if it went later, it would turn the "&lt;" just written into
    // "&amp;lt;". Quotes are left alone, because attribute values go through quoteAttribute.
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    return out;
}

QString slugify(const QString &text)
{
    // For "  Hello, World! ", slugBody gives "-hello-world-", and the loops below trim the dashes
    // to "hello-world".
    QString slug = slugBody(text);
    qsizetype start = 0;
    qsizetype end = slug.size();
    while (start < end && slug.at(start) == u'-')
        ++start;
    while (end > start && slug.at(end - 1) == u'-')
        --end;
    return slug.mid(start, end - start);
}

QString safeURL(const QString &url, bool image)
{
    QString key;
    // The check runs on a decoded, lower-cased copy with every character up to 0x20 removed.
    // "Java&#x53;cript :alert" becomes "javascript:alert" and is refused. A URL that passes is
    // returned exactly as given, not decoded.
    for (QChar c : decodeForCheck(url))
        if (c.unicode() > 0x20)
            key += c;
    key = key.toLower();
    if (key.startsWith(u"javascript:") || key.startsWith(u"vbscript:"))
        return QStringLiteral("#");
    if (key.startsWith(u"data:")) {
        // A data: URL passes only for images, and only for an image type other than SVG. So
        // "data:image/png;..." is allowed for src but never for href.
        const bool picture = key.startsWith(u"data:image/") && !key.startsWith(u"data:image/svg");
        if (!image || !picture)
            return QStringLiteral("#");
    }
    return url;
}

QString sanitizeHTMLLine(const QString &line)
{
    // A "<" that starts no complete tag is shown as text, never left to join the next line
    // into one tag.
    return patterns().tag.replaceEach(
        line, [](icu::RegexMatcher &m, const QString &) { return sanitizeTag(m); },
        [](const QString &gap) {
            // Text between tags keeps everything except "<", so "a < b <b>" yields "a &lt; b <b>".
            QString text = gap;
            return text.replace(u'<', QStringLiteral("&lt;"));
        });
}

QString replaceEmojiShortcodes(const QString &text)
{
    if (!text.contains(u':'))
        return text;
    const auto &table = EmojiShortcodes::map();
    return patterns().emoji.replaceEach(text, [&](icu::RegexMatcher &m, const QString &whole) {
        const auto found = table.constFind(Regex::groupText(m, 1));
        // An unknown shortcode such as ":nosuch:" stays as written. The pattern takes only
        // lower-case letters, digits, "_", "+" and "-" between the colons.
        return found == table.constEnd() ? whole : *found;
    });
}

QString inlineMarkdownFormatting(const QString &escaped)
{
    const Patterns &re = patterns();
    // The order matters. Images run before links, so "![a](b)" is not read as "!" plus a link.
    // Bold-italic, bold and italic run longest marker first, so "***x***" becomes strong and em,
    // not bold around stray asterisks.
    QString text = replaceEmojiShortcodes(escaped);
    text = replaceWikiLinks(text);
    text = replaceLinks(text, true, [](const QString &alt, const QString &url) {
        return QStringLiteral("<img alt=\"%1\" src=\"%2\"/>").arg(quoteAttribute(alt), quoteAttribute(safeURL(url, true)));
    });
    text = replaceLinks(text, false, [](const QString &label, const QString &url) {
        return QStringLiteral("<a href=\"%1\">%2</a>").arg(quoteAttribute(safeURL(url, false)), label);
    });
    text = re.boldItalic.replace(text, QStringLiteral("<strong><em>$1</em></strong>"));
    text = re.bold.replace(text, QStringLiteral("<strong>$1</strong>"));
    text = re.italic.replace(text, QStringLiteral("<em>$1</em>"));
    text = re.code.replace(text, QStringLiteral("<code>$1</code>"));
    return text;
}

QString inlineMarkdown(const QString &text)
{
    const QString escaped = escapeHTML(text);
    // The UTF-16 size test is cheap and comes first, so characterCount is asked only for long
    // text. Past the limit, the text is escaped but not formatted.
    if (text.size() > 10000 && TextTools::characterCount(text) > 10000)
        return escaped;
    return inlineMarkdownFormatting(escaped);
}

std::optional<QString> parseTable(const QStringList &lines, qsizetype startIndex, qsizetype &endIndex)
{
    const auto cellsOf = [](const QString &line) {
        QStringList cells;
        // Empty pieces and blank cells are dropped, so leading and trailing pipes add no column.
        for (const QString &piece : trimmedLine(line).split(u'|', Qt::SkipEmptyParts)) {
            const QString cell = trimmedLine(piece);
            if (!cell.isEmpty())
                cells.append(cell);
        }
        return cells;
    };
    if (startIndex >= lines.size() || !trimmedLine(lines.at(startIndex)).startsWith(u'|'))
        return std::nullopt;
    const QStringList header = cellsOf(lines.at(startIndex));
    if (header.isEmpty() || startIndex + 1 >= lines.size())
        return std::nullopt;
    const QString separator = trimmedLine(lines.at(startIndex + 1));
    if (!separator.contains(QStringLiteral("---")))
        return std::nullopt;
    // ":---:" means center, "---:" means right and anything else means left. Columns beyond the
    // separator's cells are left-aligned.
    QStringList alignments;
    for (const QString &cell : cellsOf(separator)) {
        if (cell.startsWith(u':') && cell.endsWith(u':'))
            alignments.append(QStringLiteral("center"));
        else if (cell.endsWith(u':'))
            alignments.append(QStringLiteral("right"));
        else
            alignments.append(QStringLiteral("left"));
    }
    const auto alignment = [&](qsizetype column) {
        return column < alignments.size() ? alignments.at(column) : QStringLiteral("left");
    };
    QList<QStringList> rows;
    qsizetype at = startIndex + 2;
    // Rows run to the first line that does not start with "|". endIndex is set only when a table
    // is returned.
    while (at < lines.size() && trimmedLine(lines.at(at)).startsWith(u'|')) {
        const QStringList cells = cellsOf(lines.at(at));
        if (!cells.isEmpty())
            rows.append(cells);
        ++at;
    }
    QStringList out{QStringLiteral("<table>"), QStringLiteral("<thead>"), QStringLiteral("<tr>")};
    for (qsizetype k = 0; k < header.size(); ++k)
        out.append(QStringLiteral("<th style=\"text-align: %1\">%2</th>").arg(alignment(k), inlineMarkdown(header.at(k))));
    out.append(QStringLiteral("</tr>"));
    out.append(QStringLiteral("</thead>"));
    if (!rows.isEmpty()) {
        out.append(QStringLiteral("<tbody>"));
        for (const QStringList &row : rows) {
            out.append(QStringLiteral("<tr>"));
            for (qsizetype k = 0; k < row.size(); ++k)
                out.append(QStringLiteral("<td style=\"text-align: %1\">%2</td>").arg(alignment(k), inlineMarkdown(row.at(k))));
            out.append(QStringLiteral("</tr>"));
        }
        out.append(QStringLiteral("</tbody>"));
    }
    out.append(QStringLiteral("</table>"));
    endIndex = at;
    return out.join(u'\n');
}

QString markdownToHTML(const QString &markdown)
{
    const Patterns &re = patterns();
    // The text is split on "\n" only, so a "\r" stays at the end of each line.
    const QStringList lines = markdown.split(u'\n');
    QStringList blocks;
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString &line = lines.at(i);
        const QString trimmed = trimmedLine(line);
        if (line.startsWith(QStringLiteral("```"))) {
            QStringList code;
            ++i;
            // Fenced lines are only escaped. The closing fence is skipped, and an unclosed fence
            // takes the rest of the document.
            while (i < lines.size() && !lines.at(i).startsWith(QStringLiteral("```")))
                code.append(escapeHTML(lines.at(i++)));
            ++i;
            blocks.append(QStringLiteral("<pre><code>") + code.join(u'\n') + QStringLiteral("</code></pre>"));
            continue;
        }
        // Raw HTML needs "<" followed by "/", "!" or a letter, so "<3" or "< b" stays Markdown.
        // The whole line is sanitized and gets no Markdown.
        if (trimmed.size() > 1 && trimmed.at(0) == u'<'
            && (trimmed.at(1) == u'/' || trimmed.at(1) == u'!' || isLetterAt(trimmed, 1))) {
            blocks.append(sanitizeHTMLLine(line));
            ++i;
            continue;
        }
        // Lines over 5000 characters skip the pattern rules and are escaped into a paragraph.
        if (line.size() > 5000 && TextTools::characterCount(line) > 5000) {
            blocks.append(QStringLiteral("<p>") + escapeHTML(line) + QStringLiteral("</p>"));
            ++i;
            continue;
        }
        if (re.heading.matches(line)) {
            // The heading pattern has already required one to six hashes. "## Intro Part" gives
            // level 2, id "intro-part" and text "Intro Part".
            qsizetype level = 0;
            while (level < line.size() && line.at(level) == u'#')
                ++level;
            const QString text = trimmedLine(line.mid(level));
            blocks.append(QStringLiteral("<h%1 id=\"%2\">%3</h%1>").arg(level).arg(quoteAttribute(slugify(text)), inlineMarkdown(text)));
            ++i;
            continue;
        }
        // The rule is tested on the trimmed line but the heading on the raw one, so "  # x" with
        // leading space is not a heading.
        if (re.hr.matches(trimmed)) {
            blocks.append(QStringLiteral("<hr/>"));
            ++i;
            continue;
        }
        if (line.startsWith(u'>')) {
            QStringList quoted;
            // Consecutive lines starting with ">" form one quote, joined by <br/>. Only spaces are
            // trimmed after the ">", and a second ">" is kept as text, escaped to "&gt;".
            while (i < lines.size() && lines.at(i).startsWith(u'>')) {
                QString text = lines.at(i).mid(1);
                qsizetype start = 0;
                qsizetype end = text.size();
                while (start < end && text.at(start) == u' ')
                    ++start;
                while (end > start && text.at(end - 1) == u' ')
                    --end;
                quoted.append(inlineMarkdown(text.mid(start, end - start)));
                ++i;
            }
            blocks.append(QStringLiteral("<blockquote><p>") + quoted.join(QStringLiteral("<br/>"))
                          + QStringLiteral("</p></blockquote>"));
            continue;
        }
        if (re.task.matches(line)) {
            QStringList items;
            while (i < lines.size() && re.task.matches(lines.at(i))) {
                const QString &item = lines.at(i);
                const bool checked = item.contains(QStringLiteral("[x]")) || item.contains(QStringLiteral("[X]"));
                // data-line is i, the 0-based index of the line in the split text, so a checkbox
                // can be traced back to its source line.
                items.append(QStringLiteral("<li><label><input type=\"checkbox\" data-line=\"%1\"%2> %3</label></li>")
                                 .arg(i)
                                 .arg(checked ? QStringLiteral(" checked") : QString(),
                                      inlineMarkdown(removeFirstMatch(re.task, item))));
                ++i;
            }
            blocks.append(blockOf(items, QStringLiteral("<ul class=\"task-list\">"), QStringLiteral("</ul>")));
            continue;
        }
        if (auto list = parseList(lines, i, re.ul, re.ulContent, QStringLiteral("<ul>"), QStringLiteral("</ul>"))) {
            blocks.append(*list);
            continue;
        }
        if (auto list = parseList(lines, i, re.ol, re.olContent, QStringLiteral("<ol>"), QStringLiteral("</ol>"))) {
            blocks.append(*list);
            continue;
        }
        // This is the same test parseTable makes. If parseTable still returns nothing, the line
        // falls through to a paragraph.
        if (trimmed.startsWith(u'|') && i + 1 < lines.size()
            && trimmedLine(lines.at(i + 1)).contains(QStringLiteral("---"))) {
            qsizetype next = i;
            if (auto table = parseTable(lines, i, next)) {
                blocks.append(*table);
                i = next;
                continue;
            }
        }
        // Blank lines add nothing. Every other line is its own paragraph, so adjacent lines are
        // not joined.
        if (!trimmed.isEmpty())
            blocks.append(QStringLiteral("<p>") + inlineMarkdown(line) + QStringLiteral("</p>"));
        ++i;
    }
    return blocks.join(u'\n');
}

QString css(PreviewMode mode, const CSSColors &c)
{
    // Rules are joined one per line, and colour values from CSSColors are inserted as given. The
    // standard and serif modes both use the shared and links helpers, while monospace sets only
    // body, pre and code.
    QStringList rules{QStringLiteral(":root { color-scheme: light dark; }")};
    const auto rule = [&](const QString &selector, const QString &declarations) {
        rules.append(selector + QStringLiteral(" { ") + declarations + QStringLiteral(" }"));
    };
    const QString mono = QStringLiteral("ui-monospace, SFMono-Regular, Menlo, monospace");
    const auto shared = [&](bool serif) {
        rule(u"pre"_s, QStringLiteral("background: %1; padding: 16px; border-radius: 6px; overflow-x: auto;").arg(c.codeBackground));
        rule(u"pre code"_s, u"background: none; padding: 0;"_s);
        rule(u"blockquote"_s, serif ? QStringLiteral("margin: 0; padding: 0 1em; border-left: 3px solid %1; color: %2; font-style: italic;").arg(c.border, c.blockquote)
                                     : QStringLiteral("margin: 0; padding: 0 1em; border-left: 4px solid %1; color: %2;").arg(c.border, c.blockquote));
        rule(u"hr"_s, serif ? QStringLiteral("border: none; border-top: 1px solid %1; margin: 32px 0;").arg(c.border)
                             : QStringLiteral("border: none; border-top: 2px solid %1; margin: 24px 0;").arg(c.border));
        rule(u"ul, ol"_s, u"padding-left: 2em;"_s);
        rule(u".task-list"_s, u"list-style: none; padding-left: 0;"_s);
        rule(u".task-list li"_s, u"display: flex; align-items: baseline; gap: 6px;"_s);
        rule(u".task-list input[type=\"checkbox\"]"_s, u"margin: 0; cursor: pointer;"_s);
    };
    const auto links = [&] {
        rule(u"th"_s, QStringLiteral("background: %1; font-weight: 600;").arg(c.codeBackground));
        rule(u".wiki-link"_s, QStringLiteral("color: %1; text-decoration: none; border-bottom: 1px dotted %1; cursor: pointer;").arg(c.accent));
        rule(u".wiki-link:hover"_s, u"opacity: 0.8;"_s);
        rule(u".wiki-link.unresolved"_s, QStringLiteral("color: %1; border-bottom: 1px dashed; opacity: 0.6;").arg(c.blockquote));
    };
    switch (mode) {
    case PreviewMode::standard:
        rule(u"body"_s, QStringLiteral("font-family: -apple-system, BlinkMacSystemFont, Helvetica, Arial, sans-serif; margin: 0; padding: 24px; line-height: 1.6; color: %1;").arg(c.text));
        rule(u"h1, h2"_s, QStringLiteral("border-bottom: 1px solid %1; padding-bottom: 0.3em;").arg(c.border));
        rule(u"h1"_s, u"font-size: 2em;"_s);
        rule(u"h2"_s, u"font-size: 1.5em;"_s);
        rule(u"h3"_s, u"font-size: 1.25em;"_s);
        rule(u"code"_s, QStringLiteral("background: %1; padding: 0.2em 0.4em; border-radius: 4px; font-family: %2; font-size: 85%;").arg(c.codeBackground, mono));
        shared(false);
        rule(u"img"_s, u"max-width: 100%; height: auto; vertical-align: text-bottom; border-radius: 6px;"_s);
        rule(u"p > img:only-child"_s, u"display: block; margin: 1em 0;"_s);
        rule(u"table"_s, u"border-collapse: collapse; width: 100%; margin: 1em 0;"_s);
        rule(u"th, td"_s, QStringLiteral("border: 1px solid %1; padding: 8px 12px;").arg(c.border));
        links();
        break;
    case PreviewMode::serif:
        rule(u"body"_s, QStringLiteral("font-family: Georgia, 'Times New Roman', serif; max-width: 680px; margin: 0 auto; padding: 32px 24px; line-height: 1.8; color: %1;").arg(c.text));
        rule(u"h1, h2, h3"_s, u"font-weight: 600; margin-top: 1.5em;"_s);
        rule(u"h1"_s, u"font-size: 1.8em;"_s);
        rule(u"h2"_s, u"font-size: 1.4em;"_s);
        rule(u"h3"_s, u"font-size: 1.2em;"_s);
        rule(u"code"_s, QStringLiteral("background: %1; padding: 0.2em 0.4em; border-radius: 3px; font-family: %2; font-size: 85%;").arg(c.codeBackground, mono));
        shared(true);
        rule(u"img"_s, u"max-width: 100%; height: auto; display: block; margin: 1em 0; border-radius: 4px;"_s);
        rule(u"table"_s, u"border-collapse: collapse; width: 100%; margin: 1.5em 0;"_s);
        rule(u"th, td"_s, QStringLiteral("border: 1px solid %1; padding: 10px 14px;").arg(c.border));
        links();
        break;
    case PreviewMode::monospace:
        rule(u"body"_s, QStringLiteral("font-family: %1; font-size: 12px; margin: 0; padding: 16px; color: %2;").arg(mono, c.text));
        rule(u"pre"_s, u"margin: 0; white-space: pre-wrap; word-wrap: break-word;"_s);
        rule(u"code"_s, u"font-family: inherit; font-size: inherit;"_s);
        break;
    }
    return rules.join(u'\n');
}

QString buildBodyHTML(const QString &markdown, PreviewMode)
{
    return markdownToHTML(markdown);
}

QString pageHTML(const QString &bodyHTML, const CSSColors &colors, PreviewMode mode)
{
    return QStringLiteral("<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>\n<style>\n") + css(mode, colors)
           + QStringLiteral("\n</style>\n</head>\n<body>") + bodyHTML + QStringLiteral("</body>\n</html>");
}

QString buildHTML(const QString &markdown, const CSSColors &colors, PreviewMode mode, bool)
{
    return pageHTML(markdownToHTML(markdown), colors, mode);
}

} // namespace MarkdownParser

} // namespace corvane

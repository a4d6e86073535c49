/*
 * Rewrites a JSON text so it holds a new value while keeping the bytes of everything that did not
 * change. apply lets Qt's parser validate the text and build the old value. Parser then walks the
 * same bytes again and records, for every value, its start and end offsets and, for object
 * members, each key and where its quoted key starts. Splicer compares old and new values down that
 * Node tree. Equal subtrees are copied as they stand, objects and arrays are rebuilt from original
 * slices and separators, and anything else is serialized anew in the file's indentation step or
 * compact style.
 */
#include "Platform/JsonSplice.h"

#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace corvane::JsonSplice {

namespace {

// Where each value lies in the text; the text was checked by Qt's parser first.
struct Node
{
    // Byte offsets into the text: begin is the value's first byte and end is one past its last, so
    // slice(begin, end) is its exact text.
    qsizetype begin = 0;
    qsizetype end = 0;
    // Objects: each member's key bytes start at keyBegin; value holds the rest.
    std::vector<QString> keys;
    std::vector<qsizetype> keyBegins;
    std::vector<Node> children;
    // At most one of object and array is set; both false marks a string or scalar, which never has
    // children.
    bool object = false;
    bool array = false;
};

// Above Qt's own nesting limit (1024), which has rejected deeper text already.
constexpr int kMaxDepth = 1100;

class Parser
{
public:
    explicit Parser(const QByteArray &text) : m_text(text) {}

    // Parses the text as a single value and fails when anything but blanks follows it.
    std::optional<Node> document()
    {
        // Qt's reader takes a leading byte order mark.
        if (m_text.startsWith("\xEF\xBB\xBF"))
            m_at = 3;
        skipSpace();
        Node node;
        if (!value(node, 0))
            return std::nullopt;
        skipSpace();
        if (m_at != m_text.size())
            return std::nullopt;
        return node;
    }

private:
    bool atEnd() const { return m_at >= m_text.size(); }
    char peek() const { return m_text.at(m_at); }

    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_at;
    }

    // Skips a quoted string by bytes, stepping over the byte after each backslash so an escaped
    // quote does not end it; only keys are decoded, since only keys are compared by content.
    bool string(QString *decoded)
    {
        if (atEnd() || peek() != '"')
            return false;
        const qsizetype begin = m_at++;
        while (!atEnd() && peek() != '"') {
            if (peek() == '\\')
                ++m_at;
            ++m_at;
        }
        if (atEnd())
            return false;
        ++m_at;
        if (decoded) {
            // Qt decodes escapes and surrogate pairs the same way it did for the whole text.
            const QJsonDocument one = QJsonDocument::fromJson("[" + m_text.mid(begin, m_at - begin) + "]");
            *decoded = one.array().at(0).toString();
        }
        return true;
    }

    // The items of an object or array up to `close`, each read by `item`.
    template <typename Item> bool sequence(Node &node, char close, Item item)
    {
        // Steps over the opening bracket; an empty container such as "[ ]" ends right after its
        // close, with no children.
        ++m_at;
        skipSpace();
        if (!atEnd() && peek() == close) {
            node.end = ++m_at;
            return true;
        }
        while (true) {
            skipSpace();
            if (!item())
                return false;
            skipSpace();
            if (atEnd())
                return false;
            if (peek() == ',') {
                ++m_at;
                continue;
            }
            if (peek() != close)
                return false;
            node.end = ++m_at;
            return true;
        }
    }

    // depth grows by one per nesting level and stops the recursion past kMaxDepth.
    bool value(Node &node, int depth)
    {
        if (atEnd() || depth > kMaxDepth)
            return false;
        node.begin = m_at;
        const char c = peek();
        if (c == '{') {
            node.object = true;
            return sequence(node, '}', [&] {
                QString key;
                const qsizetype keyBegin = m_at;
                if (!string(&key))
                    return false;
                skipSpace();
                if (atEnd() || peek() != ':')
                    return false;
                ++m_at;
                skipSpace();
                Node child;
                if (!value(child, depth + 1))
                    return false;
                // The three vectors grow together only after the value parsed, so index i in keys,
                // keyBegins and children describes one member.
                node.keys.push_back(key);
                node.keyBegins.push_back(keyBegin);
                node.children.push_back(std::move(child));
                return true;
            });
        }
        if (c == '[') {
            node.array = true;
            return sequence(node, ']', [&] {
                Node child;
                if (!value(child, depth + 1))
                    return false;
                node.children.push_back(std::move(child));
                return true;
            });
        }
        if (c == '"') {
            if (!string(nullptr))
                return false;
            node.end = m_at;
            return true;
        }
        // A number, true, false or null: up to the next delimiter.
        while (!atEnd() && peek() != ',' && peek() != '}' && peek() != ']' && peek() != ' ' && peek() != '\t' &&
               peek() != '\n' && peek() != '\r')
            ++m_at;
        node.end = m_at;
        // Only delimiters end a scalar, and its spelling is not checked here because Qt already
        // accepted the text; an empty run is no value.
        return node.end > node.begin;
    }

    const QByteArray &m_text;
    qsizetype m_at = 0;
};

class Splicer
{
public:
    // The unit is all leading blanks of the first indented line; a line starting with four spaces
    // gives four spaces. With no indented line the two-space default stays, and a text whose
    // trimmed form has no line break counts as compact.
    explicit Splicer(const QByteArray &text) : m_text(text)
    {
        // The indentation step the file uses, from its first indented line.
        for (qsizetype i = m_text.indexOf('\n'); i >= 0 && i + 1 < m_text.size(); i = m_text.indexOf('\n', i + 1)) {
            qsizetype j = i + 1;
            while (j < m_text.size() && (m_text.at(j) == ' ' || m_text.at(j) == '\t'))
                ++j;
            if (j > i + 1) {
                m_unit = m_text.mid(i + 1, j - i - 1);
                break;
            }
        }
        m_compact = !m_text.trimmed().contains('\n');
    }

    // An unchanged value returns its original bytes; objects without repeated keys and arrays are
    // rebuilt piece by piece; anything else, including a change of type, is written anew at its
    // line's indentation.
    QByteArray splice(const Node &node, const QJsonValue &before, const QJsonValue &after)
    {
        if (before == after)
            return slice(node.begin, node.end);
        // With a repeated key the text's members do not map one to one onto the QJsonObject, so
        // the object is written anew.
        if (node.object && before.isObject() && after.isObject() && !hasDuplicateKeys(node))
            return spliceObject(node, before.toObject(), after.toObject());
        if (node.array && before.isArray() && after.isArray())
            return spliceArray(node, before.toArray(), after.toArray());
        return write(after, lineIndent(node.begin));
    }

private:
    QByteArray slice(qsizetype from, qsizetype to) const { return m_text.mid(from, to - from); }

    static bool hasDuplicateKeys(const Node &node)
    {
        QSet<QString> seen;
        for (const QString &key : node.keys) {
            if (seen.contains(key))
                return true;
            seen.insert(key);
        }
        return false;
    }

    // The blanks at the start of the line that holds `at`.
    QByteArray lineIndent(qsizetype at) const
    {
        // Walks back to the previous line break, then forward over spaces and tabs but never past
        // at.
        qsizetype start = at;
        while (start > 0 && m_text.at(start - 1) != '\n')
            --start;
        qsizetype end = start;
        while (end < at && (m_text.at(end) == ' ' || m_text.at(end) == '\t'))
            ++end;
        return slice(start, end);
    }

    // A new value as the file writes them, its later lines indented from `indent`.
    QByteArray write(const QJsonValue &value, const QByteArray &indent) const
    {
        if (!value.isObject() && !value.isArray()) {
            // Qt serializes only documents, so a scalar is wrapped in a one-item array and the
            // brackets cut off: [true] gives true.
            const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            return wrapped.mid(1, wrapped.size() - 2);
        }
        const QJsonDocument document = value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
        if (m_compact)
            return document.toJson(QJsonDocument::Compact);
        // Qt indents four spaces per level. Each line's leading spaces become that many units of
        // the file's step, and each line after the first also gets indent, since the first
        // continues the line it is placed on. With m_unit a tab and indent two spaces, a Qt line
        // with eight spaces becomes two spaces and two tabs.
        const QList<QByteArray> lines = document.toJson(QJsonDocument::Indented).trimmed().split('\n');
        QByteArray out;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray &line = lines.at(i);
            qsizetype spaces = 0;
            while (spaces < line.size() && line.at(spaces) == ' ')
                ++spaces;
            if (i > 0) {
                out += '\n';
                out += indent;
            }
            out += m_unit.repeated(spaces / 4);
            out += line.mid(spaces);
        }
        return out;
    }

    // Separators between the kept pieces: each piece keeps the one that followed it.
    struct Layout
    {
        QByteArray open;   // from the bracket to the first piece
        QByteArray close;  // from the last piece to the bracket
        QByteArray itemIndent;
        std::vector<QByteArray> after; // the separator after each original piece
    };

    // starts gives where each piece begins: the key for members, the value for items. open runs
    // from after the opening bracket to the first piece, close from the last value's end to the
    // closing bracket, and after[i] lies between pieces i and i+1, comma included.
    Layout layoutOf(const Node &node, const std::vector<qsizetype> &starts) const
    {
        Layout layout;
        const qsizetype n = qsizetype(node.children.size());
        // An empty container has no separators to copy, so items go one unit deeper than its line,
        // on new lines unless the text is compact.
        if (n == 0) {
            const QByteArray indent = lineIndent(node.begin);
            layout.itemIndent = indent + m_unit;
            layout.open = m_compact ? QByteArray() : "\n" + layout.itemIndent;
            layout.close = m_compact ? QByteArray() : "\n" + indent;
            return layout;
        }
        layout.open = slice(node.begin + 1, starts.front());
        layout.close = slice(node.children.back().end, node.end - 1);
        for (qsizetype i = 0; i + 1 < n; ++i)
            layout.after.push_back(slice(node.children.at(size_t(i)).end, starts.at(size_t(i + 1))));
        const qsizetype newline = layout.open.lastIndexOf('\n');
        layout.itemIndent = newline >= 0 ? layout.open.mid(newline + 1) : QByteArray();
        return layout;
    }

    static QByteArray joined(const std::vector<QByteArray> &pieces, const std::vector<QByteArray> &separators,
                             const Layout &layout, char open, char close)
    {
        // No pieces gives just the two brackets, dropping any blanks that stood between them.
        QByteArray out(1, open);
        if (pieces.empty())
            return out + close;
        out += layout.open;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                out += separators.at(i - 1);
            out += pieces.at(i);
        }
        out += layout.close;
        out += close;
        return out;
    }

    // The separator for a piece that had none: the container's last separator, else a comma plus
    // the first piece's line break and indentation, else a comma alone or with a space.
    QByteArray defaultSeparator(const Layout &layout) const
    {
        if (!layout.after.empty())
            return layout.after.back();
        return layout.open.contains('\n') ? "," + layout.open.mid(layout.open.lastIndexOf('\n'))
                                          : QByteArray(m_compact ? "," : ", ");
    }

    QByteArray spliceObject(const Node &node, const QJsonObject &before, const QJsonObject &after)
    {
        const Layout layout = layoutOf(node, node.keyBegins);
        const QByteArray fallback = defaultSeparator(layout);
        std::vector<QByteArray> pieces;
        std::vector<QByteArray> separators;
        QSet<QString> kept;
        // Kept members stay in text order, each with the separator that stood before it: removing
        // b from {"a": 1, "b": 2, "c": 3} gives c the ", " that followed b, so the result is {"a":
        // 1, "c": 3}.
        for (size_t i = 0; i < node.children.size(); ++i) {
            const QString &key = node.keys.at(i);
            if (!after.contains(key))
                continue;
            kept.insert(key);
            const Node &child = node.children.at(i);
            if (!pieces.empty())
                separators.push_back(i > 0 && i - 1 < layout.after.size() ? layout.after.at(i - 1) : fallback);
            // Key bytes through the colon and spacing, then the value spliced recursively, so a
            // change deep inside leaves the rest of the member alone.
            pieces.push_back(slice(node.keyBegins.at(i), child.begin) +
                             splice(child, before.value(key), after.value(key)));
        }
        // Members the text lacked come after all kept ones, in QJsonObject's iteration order.
        for (auto it = after.begin(); it != after.end(); ++it) {
            if (kept.contains(it.key()))
                continue;
            if (!pieces.empty())
                separators.push_back(fallback);
            pieces.push_back(write(QJsonValue(it.key()), {}) + (m_compact ? ":" : ": ") +
                             write(it.value(), layout.itemIndent));
        }
        return joined(pieces, separators, layout, '{', '}');
    }

    QByteArray spliceArray(const Node &node, const QJsonArray &before, const QJsonArray &after)
    {
        std::vector<qsizetype> starts;
        for (const Node &child : node.children)
            starts.push_back(child.begin);
        const Layout layout = layoutOf(node, starts);
        const QByteArray fallback = defaultSeparator(layout);
        std::vector<QByteArray> pieces;
        std::vector<QByteArray> separators;
        // Kept items in their order, dropped ones left out, new ones where they come.
        qsizetype i = 0;
        qsizetype j = 0;
        const qsizetype n = qsizetype(node.children.size());
        // Whether value occurs in after at from or later, which tells a removed item from one that
        // comes back further on.
        const auto later = [&](const QJsonValue &value, qsizetype from) {
            for (qsizetype k = from; k < after.size(); ++k) {
                if (after.at(k) == value)
                    return true;
            }
            return false;
        };
        // For [1, 2, 3] to [1, 3, 4]: 1 is kept, 2 is dropped since it does not occur later, 3 is
        // kept with its old separator, and 4 is written new. A changed item such as {"x":1} to
        // {"x":2} is dropped and written anew, not spliced.
        while (i < n || j < after.size()) {
            QByteArray piece;
            QByteArray separator = fallback;
            if (i < n && j < after.size() && before.at(i) == after.at(j)) {
                piece = slice(node.children.at(size_t(i)).begin, node.children.at(size_t(i)).end);
                if (i > 0 && size_t(i - 1) < layout.after.size())
                    separator = layout.after.at(size_t(i - 1));
                ++i;
                ++j;
            } else if (i < n && !later(before.at(i), j)) {
                ++i;
                continue;
            } else {
                piece = write(after.at(j), layout.itemIndent);
                ++j;
            }
            if (!pieces.empty())
                separators.push_back(separator);
            pieces.push_back(piece);
        }
        return joined(pieces, separators, layout, '[', ']');
    }

    const QByteArray &m_text;
    QByteArray m_unit = "  ";
    bool m_compact = false;
};

} // namespace

// Qt's parse runs first: it rejects invalid text and supplies the old value, so Parser can assume
// well-formed input.
std::optional<QByteArray> apply(const QByteArray &original, const QJsonValue &updated)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(original, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    const std::optional<Node> root = Parser(original).document();
    if (!root)
        return std::nullopt;
    const QJsonValue before = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    Splicer splicer(original);
    const QByteArray body = splicer.splice(*root, before, updated);
    // Whatever surrounded the document (a final line break) stays.
    return original.left(root->begin) + body + original.mid(root->end);
}

} // namespace corvane::JsonSplice

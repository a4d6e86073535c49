/*
 * Serializes an OrderedJson tree to indented JSON text, keeping members and items in their stored
 * order. It uses four spaces per level, writes empty containers as {} or [], writes keys and
 * scalars in Qt's compact form, and ends with a line break.
 */
#include "Platform/OrderedJson.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace corvane {

namespace {

// One scalar in Qt's own JSON form (string escapes, shortest round-tripping numbers).
QByteArray scalarText(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

void indent(QByteArray &out, int depth)
{
    out.append(QByteArray(depth * 4, ' '));
}

} // namespace

QByteArray OrderedJson::toJson() const
{
    QByteArray out;
    write(out, 0);
    out.append('\n');
    return out;
}

// depth is this value's nesting level: its opening bracket continues the current line, children go
// one level deeper and the closing bracket returns to depth.
void OrderedJson::write(QByteArray &out, int depth) const
{
    switch (m_kind) {
    case Kind::scalar:
        out.append(scalarText(m_scalar));
        return;
    case Kind::object:
        if (m_members.empty()) {
            out.append("{}");
            return;
        }
        out.append("{\n");
        for (size_t i = 0; i < m_members.size(); ++i) {
            indent(out, depth + 1);
            out.append(scalarText(m_members[i].first));
            out.append(": ");
            m_members[i].second.write(out, depth + 1);
            // Every entry but the last ends with a comma, so no trailing comma appears.
            out.append(i + 1 < m_members.size() ? ",\n" : "\n");
        }
        indent(out, depth);
        out.append('}');
        return;
    case Kind::array:
        if (m_items.empty()) {
            out.append("[]");
            return;
        }
        out.append("[\n");
        for (size_t i = 0; i < m_items.size(); ++i) {
            indent(out, depth + 1);
            m_items[i].write(out, depth + 1);
            out.append(i + 1 < m_items.size() ? ",\n" : "\n");
        }
        indent(out, depth);
        out.append(']');
        return;
    }
}

} // namespace corvane

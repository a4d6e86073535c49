#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace corvane {

// Finds, for many keys at once, the first text of a list that contains each key: one pass over
// the texts with an automaton of all keys (Aho–Corasick), instead of one scan of the list per
// key. Keys and texts are compared as given; lowercase both for a case-blind match.
class KeyOccurrenceIndex
{
public:
    explicit KeyOccurrenceIndex(const QList<QString> &keys);

    // Feeds the texts of one list entry, in list order; a key found in any of them is marked
    // as found at that entry unless an earlier entry had it.
    void addEntry(int entry, std::initializer_list<QStringView> texts);
    // The first entry whose texts contain the key; -1 when none did.
    int firstEntry(const QString &key) const { return m_first.value(key, -1); }

private:
    struct Node
    {
        int fail = 0;
        int output = -1;     // the key ending here, as an index into m_keys
        int nextOutput = -1; // the nearest node on the fail chain that ends a key
    };
    int child(int node, char16_t c) const;
    void scan(int entry, QStringView text);

    QList<QString> m_keys;
    QList<Node> m_nodes;
    QHash<quint64, int> m_edges; // (node << 16) | code unit → node
    QHash<QString, int> m_first;
};

} // namespace corvane

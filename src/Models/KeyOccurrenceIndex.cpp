/*
 * The constructor builds a trie of the distinct non-empty keys as a flat node list plus a hash of
 * edges, then gives every node a fallback link breadth first. addEntry walks each text once
 * through that automaton and records, for each key, the entry at which a node ending that key was
 * first reached. A recorded entry is never replaced, so entries must be fed in ascending order for
 * firstEntry to name the earliest.
 */
#include "Models/KeyOccurrenceIndex.h"

#include <QQueue>

namespace corvane {

namespace {
// Packs a node index and one UTF-16 code unit into one hash key: node 3 with 'a' (0x61) gives
// 0x30061. The code unit fills the low 16 bits, so two different pairs never share a key.
quint64 edge(int node, char16_t c) { return (quint64(node) << 16) | c; }
} // namespace

KeyOccurrenceIndex::KeyOccurrenceIndex(const QList<QString> &keys)
{
    // Node 0 is the root. Empty and repeated keys are dropped, so each key ends at its own node
    // and gets its own index.
    m_nodes.append(Node{});
    QHash<QString, bool> seen;
    for (const QString &key : keys) {
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key, true);
        int node = 0;
        for (const QChar ch : key) {
            const int next = m_edges.value(edge(node, ch.unicode()), -1);
            if (next >= 0) {
                node = next;
                continue;
            }
            m_nodes.append(Node{});
            m_edges.insert(edge(node, ch.unicode()), int(m_nodes.size() - 1));
            node = int(m_nodes.size() - 1);
        }
        m_nodes[node].output = int(m_keys.size());
        m_keys.append(key);
    }
    // Breadth first: each node's fail link is the longest proper suffix that is also a prefix.
    QHash<int, QList<std::pair<char16_t, int>>> children;
    // The edge hash is regrouped by parent, so the pass can visit each node's children; the root's
    // children fall back to the root.
    for (auto it = m_edges.cbegin(); it != m_edges.cend(); ++it)
        children[int(it.key() >> 16)].append({char16_t(it.key() & 0xFFFF), it.value()});
    QQueue<int> queue;
    for (const auto &[c, node] : children.value(0)) {
        m_nodes[node].fail = 0;
        queue.enqueue(node);
    }
    while (!queue.isEmpty()) {
        const int node = queue.dequeue();
        for (const auto &[c, next] : children.value(node)) {
            int fail = m_nodes[node].fail;
            // Follows the fallback chain until a node has an edge for c. For keys "he" and "she",
            // the node "sh" falls back to "h", so "she" falls back to "he".
            while (fail > 0 && child(fail, c) < 0)
                fail = m_nodes[fail].fail;
            const int target = child(fail, c);
            m_nodes[next].fail = target >= 0 && target != next ? target : 0;
            const Node &failNode = m_nodes[m_nodes[next].fail];
            // nextOutput skips fallback nodes that end no key; in the example, "she" points at
            // "he" because "he" is a key.
            m_nodes[next].nextOutput = failNode.output >= 0 ? m_nodes[next].fail : failNode.nextOutput;
            queue.enqueue(next);
        }
    }
}

int KeyOccurrenceIndex::child(int node, char16_t c) const { return m_edges.value(edge(node, c), -1); }

void KeyOccurrenceIndex::addEntry(int entry, std::initializer_list<QStringView> texts)
{
    for (const QStringView text : texts)
        scan(entry, text);
}

void KeyOccurrenceIndex::scan(int entry, QStringView text)
{
    // With no keys there is only the root, and nothing can match.
    if (m_keys.isEmpty())
        return;
    int node = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        int next = child(node, c);
        // On a miss the walk falls back until some node has an edge for c; a miss at the root
        // restarts the walk at the root.
        while (next < 0 && node > 0) {
            node = m_nodes[node].fail;
            next = child(node, c);
        }
        node = next < 0 ? 0 : next;
        // Reports the node's own key, if it has one, then every shorter key ending at the same
        // character along the nextOutput chain.
        for (int hit = m_nodes[node].output >= 0 ? node : m_nodes[node].nextOutput; hit >= 0;
             hit = m_nodes[hit].nextOutput) {
            const QString &key = m_keys.at(m_nodes[hit].output);
            if (!m_first.contains(key))
                m_first.insert(key, entry);
        }
    }
}

} // namespace corvane

/*
 * Keeps a graph log compactly and expands one commit at a time. GitCommitHistoryBuilder::append()
 * stores each commit's hash bytes, subject offset, shared author and label indexes, and keeps its
 * parent text as a view; finish() then resolves every parent hash to a number (the row of a listed
 * commit, or a number from size() on for any other) and moves the history out.
 * GitCommitHistory::at() rebuilds the hex hashes, text and date from those arrays. Every commit
 * must be appended before finish(), as a parent may be listed later than its child.
 */
#include "Models/GitCommitHistory.h"

#include <algorithm>

#include <QDateTime>

namespace corvane {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Appends the bytes a hexadecimal text stands for; false when it is not one.
bool appendBytes(QByteArray &out, QByteArrayView hex)
{
    // A bad digit cuts the partial bytes off again, so m_hashes only ever grows by whole hashes;
    // an odd last character is not read.
    const qsizetype start = out.size();
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            out.truncate(start);
            return false;
        }
        out.append(char(high << 4 | low));
    }
    return true;
}

} // namespace

QString GitCommitHistory::hex(std::uint32_t object) const
{
    // The commits' hashes come first in row order and outside parents' after them, so one number
    // serves as both index and slot: its bytes start at object * m_hashBytes.
    return QString::fromLatin1(
        QByteArrayView(m_hashes).sliced(qsizetype(object) * m_hashBytes, m_hashBytes).toByteArray().toHex());
}

GitGraphCommit GitCommitHistory::at(qsizetype index) const
{
    const Commit &c = m_commits[size_t(index)];
    GitGraphCommit commit;
    commit.id = hex(std::uint32_t(index));
    commit.shortHash = commit.id.left(c.shortLength);
    commit.message = QString::fromUtf8(QByteArrayView(m_text).sliced(c.subject, c.subjectSize));
    commit.author = m_people.at(2 * qsizetype(c.person));
    commit.email = m_people.at(2 * qsizetype(c.person) + 1);
    commit.date = QDateTime::fromSecsSinceEpoch(c.seconds, Qt::OffsetFromUTC, c.offsetSeconds);
    for (std::uint32_t parent : parentIndexes(index))
        commit.parents.append(hex(parent));
    commit.refs = refs(index);
    return commit;
}

QList<GitRef> GitCommitHistory::refs(qsizetype index) const
{
    const Commit &c = m_commits[size_t(index)];
    QList<GitRef> refs;
    for (size_t k = c.refs; k < size_t(c.refs) + c.refCount; ++k)
        refs.append(m_labels.at(m_refs[k]));
    return refs;
}

std::span<const std::uint32_t> GitCommitHistory::parentIndexes(qsizetype index) const
{
    const Commit &c = m_commits[size_t(index)];
    return std::span<const std::uint32_t>(m_parents.data() + c.parents, c.parentCount);
}

GitCommitHistoryBuilder::GitCommitHistoryBuilder(qsizetype expected)
{
    m_history.m_commits.reserve(size_t(expected));
    m_history.m_parents.reserve(size_t(expected) + size_t(expected) / 4);
    m_parentText.reserve(size_t(expected));
    m_objects.reserve(expected + expected / 8);
}

bool GitCommitHistoryBuilder::append(QByteArrayView hash, qsizetype shortLength, QByteArrayView subject,
                                     QByteArrayView person, const QDateTime &date, QByteArrayView parents,
                                     const QList<GitRef> &refs)
{
    GitCommitHistory &h = m_history;
    if (h.m_commits.empty()) {
        if (hash.size() != 40 && hash.size() != 64)
            return false;
        // The first commit fixes the hash width: 40 hex characters give 20 bytes, 64 give 32, and
        // later hashes of another length are refused.
        h.m_hashBytes = int(hash.size() / 2);
        h.m_hashes.reserve(qsizetype(h.m_commits.capacity()) * h.m_hashBytes);
    }
    // A commit listed twice keeps its first row's number.
    if (hash.size() != 2 * h.m_hashBytes || m_objects.contains(hash) || !appendBytes(h.m_hashes, hash))
        return false;
    // A row number equals the hash's slot in m_hashes, which at() relies on when it calls
    // hex(index).
    const auto number = std::uint32_t(h.m_commits.size());
    m_objects.insert(hash, number);

    GitCommitHistory::Commit c;
    c.subject = std::uint32_t(h.m_text.size());
    c.subjectSize = std::uint32_t(subject.size());
    h.m_text.append(subject);
    auto known = m_people.constFind(person);
    if (known == m_people.constEnd()) {
        const qsizetype split = person.indexOf('\0');
        h.m_people.append(QString::fromUtf8(person.first(split < 0 ? person.size() : split)));
        h.m_people.append(split < 0 ? QString() : QString::fromUtf8(person.sliced(split + 1)));
        // Authors are shared by their raw bytes; a new one adds name and e-mail to m_people, so
        // the third distinct author fills entries 4 and 5 and gets number 2.
        known = m_people.insert(person, std::uint32_t(h.m_people.size() / 2 - 1));
    }
    c.person = *known;
    c.seconds = date.toSecsSinceEpoch();
    c.offsetSeconds = date.offsetFromUtc();
    c.shortLength = std::uint8_t(std::clamp<qsizetype>(shortLength, 0, 2 * h.m_hashBytes));
    c.refs = std::uint32_t(h.m_refs.size());
    for (const GitRef &ref : refs) {
        // refCount is one byte, so refs beyond 255 for one commit are dropped.
        if (c.refCount == UINT8_MAX)
            break;
        auto label = m_labels.constFind(ref);
        if (label == m_labels.constEnd()) {
            h.m_labels.append(ref);
            label = m_labels.insert(ref, std::uint32_t(h.m_labels.size() - 1));
        }
        h.m_refs.push_back(*label);
        ++c.refCount;
    }
    h.m_commits.push_back(c);
    // Parents are read only in finish(), when every listed commit already has its number.
    m_parentText.push_back(parents);
    return true;
}

std::uint32_t GitCommitHistoryBuilder::objectNumber(QByteArrayView hex)
{
    GitCommitHistory &h = m_history;
    if (auto known = m_objects.constFind(hex); known != m_objects.constEnd())
        return *known;
    // A parent outside the list: numbered after the commits, its hash kept after theirs.
    const auto number = std::uint32_t(h.m_hashes.size() / h.m_hashBytes);
    m_objects.insert(hex, number);
    return number;
}

GitCommitHistory GitCommitHistoryBuilder::finish()
{
    GitCommitHistory &h = m_history;
    for (size_t i = 0; i < h.m_commits.size(); ++i) {
        GitCommitHistory::Commit &c = h.m_commits[i];
        c.parents = std::uint32_t(h.m_parents.size());
        const QByteArrayView text = m_parentText[i];
        qsizetype pos = 0;
        while (pos < text.size()) {
            qsizetype end = text.indexOf(' ', pos);
            if (end < 0)
                end = text.size();
            const QByteArrayView parent = text.sliced(pos, end - pos);
            pos = end + 1;
            // Parents of the wrong width are skipped, as are any past 65535 for one commit, which
            // parentCount could not count.
            if (parent.size() != 2 * h.m_hashBytes || c.parentCount == UINT16_MAX)
                continue;
            const qsizetype before = h.m_hashes.size();
            const std::uint32_t number = objectNumber(parent);
            // A number equal to the stored-hash count before the call marks a new outside parent,
            // and only then are its bytes appended; if they are not hexadecimal the map entry is
            // removed, so that number goes to the next outside parent.
            if (number == before / h.m_hashBytes && !appendBytes(h.m_hashes, parent)) {
                m_objects.remove(parent); // not hexadecimal: no parent
                continue;
            }
            h.m_parents.push_back(number);
            ++c.parentCount;
        }
    }
    h.m_parents.shrink_to_fit();
    h.m_refs.shrink_to_fit();
    h.m_text.squeeze();
    h.m_hashes.squeeze();
    // The views point into the caller's data, so they are dropped before the history is moved out.
    m_parentText.clear();
    m_objects.clear();
    return std::move(h);
}

} // namespace corvane

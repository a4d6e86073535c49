#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include "Models/GitModels.h"

namespace corvane {

// The commits of a graph log, kept compact for histories of hundreds of thousands of commits:
// hashes as bytes, parents as indexes, subjects in one text arena, authors and ref labels
// shared. Each commit is handed out as a GitGraphCommit on demand. Built by GitCommitHistoryBuilder.
class GitCommitHistory
{
public:
    class const_iterator
    {
    public:
        using value_type = GitGraphCommit;
        using difference_type = qsizetype;
        const_iterator(const GitCommitHistory *history, qsizetype index) : m_history(history), m_index(index) {}
        GitGraphCommit operator*() const { return m_history->at(m_index); }
        const_iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const const_iterator &) const = default;

    private:
        const GitCommitHistory *m_history;
        qsizetype m_index;
    };

    qsizetype size() const { return qsizetype(m_commits.size()); }
    bool isEmpty() const { return m_commits.empty(); }
    GitGraphCommit at(qsizetype index) const;
    GitGraphCommit first() const { return at(0); }
    GitGraphCommit last() const { return at(size() - 1); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // A commit's parents, first parent first: an index below size() is that commit of the list;
    // one from size() on stands for a parent outside the list (the same number for the same parent).
    std::span<const std::uint32_t> parentIndexes(qsizetype index) const;
    // A commit's refs alone, without building the whole commit.
    QList<GitRef> refs(qsizetype index) const;

    bool operator==(const GitCommitHistory &) const = default;

private:
    friend class GitCommitHistoryBuilder;
    struct Commit
    {
        std::int64_t seconds = 0; // the author date
        std::uint32_t subject = 0; // offset of the UTF-8 subject in m_text
        std::uint32_t subjectSize = 0;
        std::uint32_t parents = 0; // first parent in m_parents
        std::uint32_t person = 0;  // author name at 2 * person in m_people, e-mail after it
        std::uint32_t refs = 0;    // first label index in m_refs
        std::int32_t offsetSeconds = 0;
        std::uint16_t parentCount = 0;
        std::uint8_t refCount = 0;
        std::uint8_t shortLength = 0;
        bool operator==(const Commit &) const = default;
    };
    QString hex(std::uint32_t object) const;

    int m_hashBytes = 20;  // 20 (SHA-1) or 32 (SHA-256), from the first commit
    QByteArray m_hashes;   // the commits' hashes, then those of the parents outside the list
    QByteArray m_text;     // the subjects
    std::vector<Commit> m_commits;
    std::vector<std::uint32_t> m_parents;
    QList<QString> m_people;
    std::vector<std::uint32_t> m_refs;
    QList<GitRef> m_labels;
};

// Fills a GitCommitHistory from the fields of a graph log. The views it is given must stay
// valid until finish() (they point into git's output).
class GitCommitHistoryBuilder
{
public:
    explicit GitCommitHistoryBuilder(qsizetype expected);
    // False (nothing added) when the hash is no object name of the history's hash length.
    // person spans the author's name, a NUL and the e-mail; parents are hashes separated by spaces.
    bool append(QByteArrayView hash, qsizetype shortLength, QByteArrayView subject, QByteArrayView person,
                const QDateTime &date, QByteArrayView parents, const QList<GitRef> &refs);
    GitCommitHistory finish();

private:
    std::uint32_t objectNumber(QByteArrayView hex);

    GitCommitHistory m_history;
    QHash<QByteArrayView, std::uint32_t> m_people;
    QHash<GitRef, std::uint32_t> m_labels;
    QHash<QByteArrayView, std::uint32_t> m_objects; // commits' and outside parents' hashes as text
    std::vector<QByteArrayView> m_parentText;       // each commit's parents until finish()
};

} // namespace corvane

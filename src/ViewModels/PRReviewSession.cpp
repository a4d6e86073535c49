/*
 * Keeps pull-request review drafts in memory for the whole process. PRReviewSession's setters emit
 * changed only when a value differs; PRReviewSessionStore hands out one parentless session per
 * repository, pull request and commit, creating it on first request and freeing it only through
 * discard. PRPreviewStore records the branch pair to compare and signals on every request.
 */
#include "ViewModels/PRReviewSession.h"

namespace corvane {

void PRReviewSession::setPending(const QList<PendingComment> &pending)
{
    if (m_pending == pending)
        return;
    m_pending = pending;
    Q_EMIT changed();
}

void PRReviewSession::setReviewBody(const QString &body)
{
    if (m_reviewBody == body)
        return;
    m_reviewBody = body;
    Q_EMIT changed();
}

void PRReviewSession::setReviewEvent(const QString &event)
{
    if (m_reviewEvent == event)
        return;
    m_reviewEvent = event;
    Q_EMIT changed();
}

void PRReviewSession::clear()
{
    // Each setter emits separately, so clear may emit changed up to three times.
    setPending({});
    setReviewBody({});
    setReviewEvent(QStringLiteral("COMMENT"));
}

PRReviewSessionStore &PRReviewSessionStore::shared()
{
    // Heap singletons never deleted, so they live until the process ends.
    static PRReviewSessionStore *store = new PRReviewSessionStore;
    return *store;
}

// The repository is part of the key: pull request 7 of two repositories are two reviews.
QString PRReviewSessionStore::key(const QString &repoPath, qint64 prNumber, const QString &commitId)
{
    // Example: "/src/app", 7 and "c1" give "/src/app|7:c1".
    return repoPath + u'|' + QString::number(prNumber) + u':' + commitId;
}

PRReviewSession *PRReviewSessionStore::session(const QString &repoPath, qint64 prNumber, const QString &commitId)
{
    // A reference into the hash, so a newly made session is stored under its key at once.
    PRReviewSession *&session = m_sessions[key(repoPath, prNumber, commitId)];
    if (!session)
        session = new PRReviewSession;
    return session;
}

void PRReviewSessionStore::discard(const QString &repoPath, qint64 prNumber, const QString &commitId)
{
    // A screen may still hold the old session: it goes once control returns to the loop.
    if (PRReviewSession *session = m_sessions.take(key(repoPath, prNumber, commitId)))
        session->deleteLater();
}

PRPreviewStore &PRPreviewStore::shared()
{
    static PRPreviewStore *store = new PRPreviewStore;
    return *store;
}

void PRPreviewStore::request(const QString &head, const std::optional<QString> &base)
{
    m_head = head;
    m_base = base;
    // Emits even when the pair is unchanged.
    Q_EMIT changed();
}

} // namespace corvane

#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

namespace corvane {

// The review being composed on one pull request at one commit: pending line comments, the
// summary and the verdict. Lives in memory for the process, so it survives closing the screen.
class PRReviewSession : public QObject
{
    Q_OBJECT
public:
    struct PendingComment
    {
        QUuid id = QUuid::createUuid();
        QString path;
        qint64 startLine = 0;
        qint64 line = 0;
        QString side;
        QString body;
        bool operator==(const PendingComment &) const = default;
    };

    using QObject::QObject;

    QList<PendingComment> pending() const { return m_pending; }
    void setPending(const QList<PendingComment> &pending);
    QString reviewBody() const { return m_reviewBody; }
    void setReviewBody(const QString &body);
    QString reviewEvent() const { return m_reviewEvent; }
    void setReviewEvent(const QString &event);
    void clear();

Q_SIGNALS:
    void changed();

private:
    QList<PendingComment> m_pending;
    QString m_reviewBody;
    QString m_reviewEvent = QStringLiteral("COMMENT");
};

// One session per repository, pull request and commit.
class PRReviewSessionStore
{
public:
    static PRReviewSessionStore &shared();
    PRReviewSession *session(const QString &repoPath, qint64 prNumber, const QString &commitId);
    void discard(const QString &repoPath, qint64 prNumber, const QString &commitId);

private:
    PRReviewSessionStore() = default;
    static QString key(const QString &repoPath, qint64 prNumber, const QString &commitId);
    QHash<QString, PRReviewSession *> m_sessions;
};

// The pair of branches the branch-preview window compares.
class PRPreviewStore : public QObject
{
    Q_OBJECT
public:
    static PRPreviewStore &shared();
    QString head() const { return m_head; }
    std::optional<QString> base() const { return m_base; }
    void request(const QString &head, const std::optional<QString> &base);

Q_SIGNALS:
    void changed();

private:
    PRPreviewStore() = default;
    QString m_head;
    std::optional<QString> m_base;
};

} // namespace corvane

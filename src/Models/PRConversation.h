#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "Models/PRDetailModels.h"

namespace corvane {

// What the detail screen decides from a loaded pull request: widget-free, so the rules are
// tested as tables.
namespace PRMergeGates {

struct Input
{
    const PRDetail &detail;
    const std::optional<QString> &mergeError;
};

bool canMerge(const Input &in);
bool shouldOfferAutoMerge(const Input &in);
bool mergeButtonActive(const Input &in);
QString mergeButtonTitle(const Input &in, MergeStrategy selected);
// "dirty" for a "not mergeable" failure, else the lower-cased mergeable state or "unknown".
QString blockStateKey(const Input &in);
QString blockReason(const QString &key, const std::optional<QString> &mergeError);

enum class Remedy
{
    none,
    resolveConflicts, // the site's "/conflicts" page
    updateBranch,     // PUT update-branch
    viewChecks,       // the site's "/checks" page
};
Remedy remedyFor(const QString &key);
QString remedyLabel(Remedy remedy, const std::optional<QString> &baseRefName);
QString confirmMessage(qint64 prNumber, MergeStrategy strategy);

} // namespace PRMergeGates

// A choice made in a comment's menu; the detail screen carries it out.
struct PRCommentAction
{
    enum class Kind
    {
        copyLink,
        copyMarkdown,
        quoteReply,
        edit,
        remove,
    };
    Kind kind = Kind::copyMarkdown;
    QString text;  // the link, or the body
    QString login; // quoteReply
    qint64 commentId = 0;
};

namespace PRConversation {

// The text a quote reply puts into the composer.
QString quotedReply(const QString &body, const QString &login);
// At most five patch lines around a commented line of the new file ("@@" lines left out).
QStringList extractCodeContext(const QString &path, std::optional<qint64> line, const QList<PRFile> &files);

// The threads of a pull request split as the timeline shows them.
struct ThreadGroups
{
    QList<PRReviewThread> all;
    QMap<qint64, QList<PRReviewThread>> byReview; // ordered by review id: a stable order
    QList<PRReviewThread> orphans;
};
ThreadGroups groupThreads(const QList<PRReviewComment> &comments,
                          const QHash<qint64, PRReviewThread::ResolveState> &states);
// The timeline when there is one, else the one made of comments and reviews.
QList<PRTimelineEvent> eventsFor(const PRDetail &detail);

struct Row
{
    enum class Kind
    {
        event,
        thread,
    };
    Kind kind = Kind::event;
    PRTimelineEvent event;
    PRReviewThread thread;
    QString id; // "e-<event id>" or "t-<thread id>"
};
// Events in order, then the threads of reviews without an event, then orphan threads.
QList<Row> timelineRows(const QList<PRTimelineEvent> &events, const QMap<qint64, QList<PRReviewThread>> &byReview,
                        const QList<PRReviewThread> &orphans);

// One-line texts of the event kinds drawn as a single line; empty for the other kinds.
QString eventText(const PRTimelineEvent &event);
QString reviewPhrase(const QString &state);

// The body a comment has now: the timeline's first, else the conversation list's.
std::optional<QString> currentBody(const PRDetail &detail, qint64 commentId);

} // namespace PRConversation

} // namespace corvane

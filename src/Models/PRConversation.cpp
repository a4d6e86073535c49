/*
 * Decides the pull-request merge controls and shapes a pull request's conversation for display.
 * PRMergeGates turns a detail snapshot and any last merge error into merge availability, an
 * auto-merge offer, button titles, and a blocking reason with its remedy; canMerge is the base
 * test the other gates build on. PRConversation quotes replies, cuts code context out of a file's
 * patch, groups review threads by review, and merges timeline events and leftover threads into one
 * list of rows.
 */
#include "Models/PRConversation.h"

#include <QRegularExpression>
#include <QSet>

namespace corvane {

namespace {

bool isTrue(const std::optional<bool> &value)
{
    // An absent flag reads as false, so a mergeable value that is not known blocks merging.
    return value.value_or(false);
}

QString lower(const std::optional<QString> &text)
{
    // An absent text becomes empty, which matches none of the blocking states.
    return text.value_or(QString()).toLower();
}

bool isNewline(QChar ch)
{
    const char16_t c = ch.unicode();
    // Covers line feed through carriage return plus the Unicode line separators, so CR LF endings
    // are trimmed too.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

namespace PRMergeGates {

bool canMerge(const Input &in)
{
    const PRDetailInfo &pr = in.detail.pr;
    if (isTrue(pr.draft) || !isTrue(pr.mergeable))
        return false;
    static const QSet<QString> blocking{QStringLiteral("dirty"), QStringLiteral("behind"), QStringLiteral("blocked"),
                                        QStringLiteral("draft")};
    // "unstable" and "unknown" are not in the set, so failing checks alone do not block a merge.
    // Any recorded merge error does.
    if (blocking.contains(lower(pr.mergeableState)) || in.mergeError)
        return false;
    // The state is compared case-insensitively: "OPEN" passes, while "closed" and "merged" fail.
    return pr.state.toLower() == u"open";
}

bool shouldOfferAutoMerge(const Input &in)
{
    const PRDetailInfo &pr = in.detail.pr;
    // The final !canMerge keeps this offer and a direct merge apart. A blocked or behind branch in
    // a repository that allows auto-merge is offered it; a dirty branch, or a pull request with a
    // merge error, is not.
    return in.detail.allowAutoMerge && !pr.autoMergeEnabled && !isTrue(pr.draft) && !isTrue(pr.merged) &&
           pr.state.toLower() == u"open" && lower(pr.mergeableState) != u"dirty" && !in.mergeError && !canMerge(in);
}

bool mergeButtonActive(const Input &in)
{
    // Once auto-merge is on, the button is inactive even if the pull request could be merged
    // outright.
    return !in.detail.pr.autoMergeEnabled && (canMerge(in) || shouldOfferAutoMerge(in));
}

QString mergeButtonTitle(const Input &in, MergeStrategy selected)
{
    if (in.detail.pr.autoMergeEnabled)
        return QStringLiteral("Auto-merge enabled");
    if (shouldOfferAutoMerge(in))
        return QStringLiteral("Enable auto-merge (") + shortName(selected) + u')';
    return displayName(selected);
}

QString blockStateKey(const Input &in)
{
    // A merge error containing "not mergeable", in any case, outranks the reported state and is
    // treated as conflicts. An absent state gives "unknown".
    if (in.mergeError && in.mergeError->toLower().contains(u"not mergeable"))
        return QStringLiteral("dirty");
    return in.detail.pr.mergeableState ? in.detail.pr.mergeableState->toLower() : QStringLiteral("unknown");
}

QString blockReason(const QString &key, const std::optional<QString> &mergeError)
{
    static const QHash<QString, QString> reasons{
        {QStringLiteral("dirty"), QStringLiteral("This branch has merge conflicts with the base branch.")},
        {QStringLiteral("blocked"), QStringLiteral("Merge is blocked by branch protection rules.")},
        {QStringLiteral("behind"), QStringLiteral("This branch is behind the base branch.")},
        {QStringLiteral("unstable"), QStringLiteral("CI checks are failing.")},
        {QStringLiteral("draft"), QStringLiteral("This pull request is still a draft.")},
    };
    // Keys outside the table, such as "unknown", show the merge error text when there is one, and
    // the generic sentence otherwise.
    if (const auto found = reasons.constFind(key); found != reasons.cend())
        return *found;
    return mergeError.value_or(QStringLiteral("This pull request cannot be merged right now."));
}

Remedy remedyFor(const QString &key)
{
    if (key == u"dirty")
        return Remedy::resolveConflicts;
    if (key == u"behind")
        return Remedy::updateBranch;
    if (key == u"unstable")
        return Remedy::viewChecks;
    // "blocked", "draft" and any unknown key get no remedy, and remedyLabel then returns an empty
    // string.
    return Remedy::none;
}

QString remedyLabel(Remedy remedy, const std::optional<QString> &baseRefName)
{
    switch (remedy) {
    case Remedy::resolveConflicts:
        return QStringLiteral("Resolve Conflicts on GitHub");
    case Remedy::updateBranch:
        // Without a known base branch, the label names main.
        return QStringLiteral("Update branch from ") + baseRefName.value_or(QStringLiteral("main"));
    case Remedy::viewChecks:
        return QStringLiteral("View failing checks");
    case Remedy::none:
        break;
    }
    return {};
}

QString confirmMessage(qint64 prNumber, MergeStrategy strategy)
{
    return QStringLiteral("Are you sure you want to merge #%1 using %2?").arg(prNumber).arg(displayName(strategy).toLower());
}

} // namespace PRMergeGates

namespace PRConversation {

QString quotedReply(const QString &body, const QString &login)
{
    qsizetype start = 0;
    qsizetype end = body.size();
    // Only line breaks are trimmed, so the first line keeps its leading spaces.
    while (start < end && isNewline(body.at(start)))
        ++start;
    while (end > start && isNewline(body.at(end - 1)))
        --end;
    const QString trimmed = body.mid(start, end - start);
    if (trimmed.isEmpty())
        return u'@' + login + u' ';
    // Lines are split on LF only, so a CR before it stays at the line's end. Blank lines become a
    // bare ">": body "a\n\nb" gives "> a\n>\n> b", then a blank line and the mention.
    QStringList lines = trimmed.split(u'\n');
    for (QString &line : lines)
        line = line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + line;
    return lines.join(u'\n') + QStringLiteral("\n\n@") + login + u' ';
}

QStringList extractCodeContext(const QString &path, std::optional<qint64> line, const QList<PRFile> &files)
{
    // A comment without a line number, a file not in the list, or a file without a patch gives no
    // context.
    if (!line)
        return {};
    const auto file = std::find_if(files.cbegin(), files.cend(), [&](const PRFile &f) { return f.filename == path; });
    if (file == files.cend() || !file->patch)
        return {};
    const QStringList patch = file->patch->split(u'\n');
    static const QRegularExpression newStart(QStringLiteral("\\+(\\d+)"));
    qint64 counter = 0;
    qsizetype target = -1;
    for (qsizetype i = 0; i < patch.size(); ++i) {
        const QString &text = patch.at(i);
        if (text.startsWith(QLatin1String("@@"))) {
            const QRegularExpressionMatch match = newStart.match(text);
            if (match.hasMatch()) {
                bool ok = false;
                const qint64 number = match.captured(1).toLongLong(&ok);
                // The counter is set to one before the hunk's new-file start, so the next counted
                // line gets that number: after "@@ -10,3 +20,4 @@" the first context or added line
                // is 20. If the number cannot be read, counting restarts at 1.
                counter = (ok ? number : 1) - 1;
            }
            continue;
        }
        // Deleted lines have no place in the new file; a "---" line is one of them.
        if (text.startsWith(u'-'))
            continue;
        // Context and added lines advance the counter, and the loop stops at the first line whose
        // new-file number equals the wanted line.
        if (++counter == *line) {
            target = i;
            break;
        }
    }
    if (target < 0)
        return {};
    // The window holds up to five patch lines, starting two before the target and cut at the
    // patch's ends; target 0 or 1 starts at 0. Hunk headers inside the window are dropped, so
    // fewer lines may come back.
    const qsizetype from = std::max<qsizetype>(target - 2, 0);
    const qsizetype to = std::min<qsizetype>(from + 5, patch.size());
    QStringList context;
    for (qsizetype i = from; i < to; ++i)
        if (!patch.at(i).startsWith(QLatin1String("@@")))
            context.append(patch.at(i));
    return context;
}

ThreadGroups groupThreads(const QList<PRReviewComment> &comments,
                          const QHash<qint64, PRReviewThread::ResolveState> &states)
{
    ThreadGroups groups;
    for (const PRReviewThread &built : PRReviewThread::buildThreads(comments)) {
        // Each thread takes its resolve state before grouping, so all three lists carry the same
        // resolved values.
        const PRReviewThread thread = built.withResolveState(states);
        groups.all.append(thread);
        // A thread is keyed by its root comment's review id, and a thread without one goes to
        // orphans. Every thread also lands in all.
        if (thread.rootComment.pullRequestReviewId)
            groups.byReview[*thread.rootComment.pullRequestReviewId].append(thread);
        else
            groups.orphans.append(thread);
    }
    return groups;
}

QList<PRTimelineEvent> eventsFor(const PRDetail &detail)
{
    // An empty timeline is rebuilt from plain comments and reviews; a timeline that is not empty
    // is used as it is.
    return detail.timeline.isEmpty() ? PRTimelineEvent::fallback(detail.comments, detail.reviews) : detail.timeline;
}

QList<Row> timelineRows(const QList<PRTimelineEvent> &events, const QMap<qint64, QList<PRReviewThread>> &byReview,
                        const QList<PRReviewThread> &orphans)
{
    QList<Row> rows;
    QSet<qint64> reviewsShown;
    // Events come first in their given order, and each reviewed event records its review id.
    for (const PRTimelineEvent &event : events) {
        Row row;
        row.kind = Row::Kind::event;
        row.event = event;
        row.id = QStringLiteral("e-") + event.id;
        rows.append(row);
        if (event.kind.type == PRTimelineEvent::Type::reviewed)
            reviewsShown.insert(event.kind.id);
    }
    const auto threadRow = [](const PRReviewThread &thread) {
        Row row;
        row.kind = Row::Kind::thread;
        row.thread = thread;
        // The "e-" and "t-" prefixes keep an event and a thread with the same number from sharing
        // a row id.
        row.id = QStringLiteral("t-") + QString::number(thread.id);
        return row;
    };
    // Threads of reviews that have a reviewed event get no row here. The remaining threads follow
    // in ascending review id, then the orphans in their given order.
    for (auto it = byReview.cbegin(); it != byReview.cend(); ++it)
        if (!reviewsShown.contains(it.key()))
            for (const PRReviewThread &thread : it.value())
                rows.append(threadRow(thread));
    for (const PRReviewThread &thread : orphans)
        rows.append(threadRow(thread));
    return rows;
}

QString eventText(const PRTimelineEvent &event)
{
    using Type = PRTimelineEvent::Type;
    const auto &kind = event.kind;
    // A missing actor reads as "Someone".
    const QString actor = kind.actor.value_or(QStringLiteral("Someone"));
    switch (kind.type) {
    case Type::reviewRequested:
        return actor + QStringLiteral(" requested a review from ") + kind.name;
    case Type::label:
        return actor + u' ' + (kind.added ? QStringLiteral("added") : QStringLiteral("removed")) +
               QStringLiteral(" the ") + kind.name + QStringLiteral(" label");
    case Type::merged:
        return actor + QStringLiteral(" merged this pull request");
    case Type::closed:
        return actor + QStringLiteral(" closed this pull request");
    case Type::reopened:
        return actor + QStringLiteral(" reopened this pull request");
    case Type::forcePushed:
        return actor + QStringLiteral(" force-pushed");
    case Type::renamed:
        return actor + QStringLiteral(" renamed this from \"") + kind.from + QStringLiteral("\" to \"") + kind.to +
               u'"';
    // Commits, comments and reviews get no sentence here, so the function returns an empty string
    // for them.
    case Type::commit:
    case Type::comment:
    case Type::reviewed:
        break;
    }
    return {};
}

QString reviewPhrase(const QString &state)
{
    // The match is case-insensitive: "APPROVED" gives "approved these changes", and "commented" or
    // any unknown state gives "reviewed".
    const QString s = state.toLower();
    if (s == u"approved")
        return QStringLiteral("approved these changes");
    if (s == u"changes_requested")
        return QStringLiteral("requested changes");
    if (s == u"dismissed")
        return QStringLiteral("review dismissed");
    return QStringLiteral("reviewed");
}

std::optional<QString> currentBody(const PRDetail &detail, qint64 commentId)
{
    // Comment events in the timeline are searched first, so their body wins over the plain comment
    // list when both hold the id. If neither holds it, there is no body.
    for (const PRTimelineEvent &event : detail.timeline)
        if (event.kind.type == PRTimelineEvent::Type::comment && event.kind.id == commentId)
            return event.kind.body;
    for (const PRComment &comment : detail.comments)
        if (comment.id == commentId)
            return comment.body;
    return std::nullopt;
}

} // namespace PRConversation

} // namespace corvane

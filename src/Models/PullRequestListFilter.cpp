/*
 * Narrows a repository's pull requests by author and search text, lists the other authors with
 * their counts, and words the empty list. Filtering copies matching items in input order, and the
 * author filter runs before the search.
 */
#include "Models/PullRequestListFilter.h"

#include <algorithm>

#include <QMap>

#include "Platform/TextTools.h"

namespace corvane::PullRequestListFilter {

namespace {

bool sameLogin(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QList<GitHubPullRequest> applySearch(const QList<GitHubPullRequest> &pullRequests, const QString &searchText)
{
    // Query and fields are both lowercased, so matching ignores case; the number is matched as
    // decimal text, so "12" keeps #12, #120 and #312.
    const QString query = TextTools::trimSpacesAndTabs(searchText).toLower();
    if (query.isEmpty())
        return pullRequests;
    QList<GitHubPullRequest> kept;
    for (const GitHubPullRequest &pr : pullRequests) {
        if (pr.title.toLower().contains(query) || QString::number(pr.number).contains(query) ||
            pr.user.login.toLower().contains(query))
            kept.append(pr);
    }
    return kept;
}

QList<GitHubPullRequest> filtered(const QList<GitHubPullRequest> &pullRequests, const PRAuthorFilter &author,
                                  const std::optional<QString> &currentUserLogin, const QString &searchText)
{
    QList<GitHubPullRequest> byAuthor;
    for (const GitHubPullRequest &pr : pullRequests) {
        switch (author.kind) {
        case PRAuthorFilter::Kind::all:
            byAuthor.append(pr);
            break;
        case PRAuthorFilter::Kind::mine:
            // Without a known signed-in login, "mine" keeps every pull request.
            if (!currentUserLogin || sameLogin(pr.user.login, *currentUserLogin))
                byAuthor.append(pr);
            break;
        case PRAuthorFilter::Kind::author:
            if (sameLogin(pr.user.login, author.login))
                byAuthor.append(pr);
            break;
        }
    }
    return applySearch(byAuthor, searchText);
}

QList<QPair<QString, int>> otherAuthors(const QList<GitHubPullRequest> &pullRequests,
                                        const std::optional<QString> &currentUserLogin)
{
    // Counts are keyed by the login as written, so "Ada" and "ada" become two entries, while the
    // signed-in user is skipped ignoring case.
    QMap<QString, int> counts;
    for (const GitHubPullRequest &pr : pullRequests) {
        if (currentUserLogin && sameLogin(pr.user.login, *currentUserLogin))
            continue;
        ++counts[pr.user.login];
    }
    QList<QPair<QString, int>> authors;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        authors.append({it.key(), it.value()});
    // The map already orders logins case-sensitively; the stable sort then orders them ignoring
    // case and keeps the map's order among logins that differ only in case.
    std::stable_sort(authors.begin(), authors.end(), [](const auto &a, const auto &b) {
        return a.first.toLower() < b.first.toLower();
    });
    return authors;
}

QString emptyStateText(const QString &stateFilter, const PRAuthorFilter &author)
{
    // The state "all" adds no word, so an author filter on ada reads "No pull requests by ada",
    // while "open" gives "No open pull requests by ada".
    const QString state = stateFilter == QLatin1String("all") ? QString() : stateFilter + u' ';
    switch (author.kind) {
    case PRAuthorFilter::Kind::mine:
        return QStringLiteral("None of your ") + state + QStringLiteral("pull requests");
    case PRAuthorFilter::Kind::author:
        return QStringLiteral("No ") + state + QStringLiteral("pull requests by ") + author.login;
    case PRAuthorFilter::Kind::all:
        break;
    }
    return QStringLiteral("No ") + state + QStringLiteral("pull requests");
}

} // namespace corvane::PullRequestListFilter

#pragma once

#include <optional>

#include <QList>
#include <QPair>
#include <QString>

#include "Models/GitHubModels.h"

namespace corvane {

// Who the pull-request list shows: everyone, the signed-in user, or one author by login.
struct PRAuthorFilter
{
    enum class Kind
    {
        all,
        mine,
        author,
    };
    Kind kind = Kind::all;
    QString login; // author only

    static PRAuthorFilter everyone() { return {}; }
    static PRAuthorFilter mine() { return {Kind::mine, {}}; }
    static PRAuthorFilter byAuthor(const QString &login) { return {Kind::author, login}; }
    bool operator==(const PRAuthorFilter &) const = default;
};

// The pure narrowing of the repository's pull-request list; the order is always the list's.
namespace PullRequestListFilter {

// By author, then by the search text (title, number or login, ignoring case).
QList<GitHubPullRequest> filtered(const QList<GitHubPullRequest> &pullRequests, const PRAuthorFilter &author,
                                  const std::optional<QString> &currentUserLogin, const QString &searchText);
QList<GitHubPullRequest> applySearch(const QList<GitHubPullRequest> &pullRequests, const QString &searchText);
// Pull requests per author other than the signed-in user, by login ignoring case.
QList<QPair<QString, int>> otherAuthors(const QList<GitHubPullRequest> &pullRequests,
                                        const std::optional<QString> &currentUserLogin);
// "No open pull requests", "None of your closed pull requests", "No pull requests by ada" …
QString emptyStateText(const QString &stateFilter, const PRAuthorFilter &author);

} // namespace PullRequestListFilter
} // namespace corvane

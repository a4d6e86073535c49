#pragma once

#include <optional>

#include <QString>

namespace corvane {

// The address of a repository's "origin" remote, asked of git once per repository and kept
// while the repository's config file is the same file with the same size and time (git
// rewrites it through a new file, so a changed remote is seen at the next look-up). A
// repository whose config file cannot be found, or that has no origin, is asked every time. Blocks on git the first
// time: call on a worker thread. Thread-safe.
namespace RemoteOriginCache {

// The trimmed address; none when the repository has no origin or git failed.
std::optional<QString> originUrl(const QString &repoPath);

// The config file git reads for the repository at repoPath (its own, or the main one of a
// linked worktree); empty when there is none.
QString configFileOf(const QString &repoPath);

} // namespace RemoteOriginCache

} // namespace corvane

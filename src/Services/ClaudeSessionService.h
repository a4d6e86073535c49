#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "Models/ClaudeNativeSession.h"

namespace corvane {

// The default agent's transcripts of a repository, kept by the agent under
// ~/.claude/projects/<encoded repository path>/<session id>.jsonl. We list,
// test, copy and delete them; we never write inside one.
class ClaudeSessionService
{
public:
    ClaudeSessionService() = delete;

    // The agent's session identifier form: a UUID, 8-4-4-4-12 hexadecimal digits, no braces.
    // Only such an identifier is handed to the agent, so none can pass for an option or a path.
    static bool isSessionId(const QString &text);

    static QString projectDirectory(const QString &repoPath);
    // Newest first, at most limit; titles are read for the kept sessions only.
    static QList<ClaudeNativeSession> sessions(const QString &repoPath, int limit);
    static bool sessionExists(const QString &repoPath, const QString &sessionId);
    // Copies a transcript so the agent resumes it from another folder. The old
    // target is replaced only once the copy is complete.
    static bool copySession(const QString &sessionId, const QString &fromRepoPath, const QString &toRepoPath);
    static bool copySessionBetweenFolders(const QString &sessionId, const QString &fromDir,
                                          const QString &toDir);
    static void deleteSession(const QString &sessionId, const QString &repoPath);

    // The folder name the agent derives from a repository path.
    static QString encode(const QString &repoPath);
    // Absolute, "." and ".." resolved as text, no trailing "/", links not followed.
    static QString standardizedPath(const QString &path);
    static std::optional<QString> firstUserPrompt(const QString &transcriptPath);
    // The title lines of a transcript's first bytes, as read by firstUserPrompt.
    static std::optional<QString> titleFromTranscriptStart(const QByteArray &bytes, bool truncated);

    static constexpr qint64 kTitleReadLimit = 128000;
};

} // namespace corvane

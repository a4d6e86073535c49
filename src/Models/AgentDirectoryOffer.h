#pragma once

#include <optional>

#include <QString>

namespace corvane {

// An offer to move the bottom panel's shell into the folder an agent pane
// works in.
struct AgentDirectoryOffer
{
    QString paneName;
    QString url; // the folder's path

    bool operator==(const AgentDirectoryOffer &) const = default;

    // The offer for an agent pane whose effective working folder is `workingDir`
    // when new shells start in `shellStartDir`: none when the pane has no
    // folder, works where the shells start (compared as clean paths), or the
    // folder is not offerable. An empty pane name reads "This agent".
    static std::optional<AgentDirectoryOffer> make(const QString &paneName, const QString &workingDir,
                                                   const QString &shellStartDir);

    // The folder is typed into a shell, so it is offered only when it is an
    // existing absolute folder whose name holds no control characters.
    static bool isOfferable(const QString &path);

    // The text wrapped in single quotes, each inner ' written as '\''.
    static QString shellQuoted(const QString &text);
    // "cd '<folder>'" and a line feed.
    QString cdCommand() const;
};

} // namespace corvane

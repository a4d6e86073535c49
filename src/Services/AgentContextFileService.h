#pragma once

#include <optional>

#include <QString>

namespace corvane {

// Keeps the block of text the app manages inside an agent's context file in a
// repository ("AGENTS.md", "GEMINI.md"), between two marker lines, without
// touching the user's own text around it.
class AgentContextFileService
{
public:
    AgentContextFileService() = delete;

    static const QString beginMarker;
    static const QString endMarker;

    // Puts content into the managed block (moved to the end of the file), or
    // removes the block when content is empty. Returns false, leaving the file
    // as it was, when the file cannot be read, is not UTF-8 text, holds an open
    // block, or cannot be written, or is a link that leads outside the repository.
    static bool sync(const QString &content, const QString &fileName, const QString &repoPath);

    // What sync does to a file of that text (none: no file): the pure core of sync.
    struct Outcome
    {
        // Refuse: the file holds an open block and stays as it is.
        enum class Action
        {
            Unchanged,
            Refuse,
            Write,
            Remove
        } action = Action::Unchanged;
        QString text;
    };
    static Outcome apply(const QString &content, const std::optional<QString> &existing);
};

} // namespace corvane

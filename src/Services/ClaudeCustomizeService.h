#pragma once

#include <expected>
#include <optional>

#include <QList>
#include <QString>

#include "Models/CustomItem.h"
#include "Platform/StateFile.h"

namespace corvane {

// The default agent's skills and sub-agents: "skills" and "agents" under the repository's
// ".claude" folder (project scope) and under ~/.claude (global scope). Stateless and
// synchronous; callers run it off the GUI thread. A repository path is empty when none is open.
class ClaudeCustomizeService
{
public:
    ClaudeCustomizeService() = delete;

    struct Frontmatter
    {
        std::optional<QString> name;
        std::optional<QString> description;
    };

    // Files larger than this are not the agent's prose: they are skipped.
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

    static QString globalClaudeDir();
    static std::optional<QString> directoryFor(CustomItem::ItemType type, CustomItem::Scope scope,
                                               const QString &repoPath);

    // Project items first, then global ones, each part sorted by name.
    static QList<CustomItem> listSkills(const QString &repoPath);
    static QList<CustomItem> listAgents(const QString &repoPath);
    // None when the file is missing, too large or not UTF-8.
    static std::optional<CustomItem> readItem(const QString &path, CustomItem::ItemType type,
                                              CustomItem::Scope scope);
    // Writes the type's template into a new file named after the slug and gives its path;
    // never replaces anything.
    static std::expected<QString, StateFile::Error> createItem(const QString &name, CustomItem::ItemType type,
                                                               CustomItem::Scope scope, const QString &repoPath);
    // A create sheet's whole step: a new file from the template, the sheet's text over it, and
    // the item read back. When the text cannot be written, the new file is removed again.
    static std::expected<CustomItem, StateFile::Error> createItemWithText(const QString &name,
                                                                          CustomItem::ItemType type,
                                                                          CustomItem::Scope scope,
                                                                          const QString &repoPath,
                                                                          const QString &text);
    static std::expected<void, StateFile::Error> saveItem(const CustomItem &item, const QString &content);
    // Writes an item's file: inside a repository, never through a link that leads out of it.
    static std::expected<void, StateFile::Error> writeItemFile(const QString &path, CustomItem::ItemType type,
                                                               CustomItem::Scope scope, const QString &content);
    // A skill folder's SKILL.md takes its folder along (a linked folder: the link only);
    // anything else is removed alone.
    static std::expected<void, StateFile::Error> deleteItem(const QString &path);

    // "<repo>/.claude/decisions.md"; none without a repository. Checks and creates nothing.
    static std::optional<QString> decisionLogURL(const std::optional<QString> &repoPath);

    // Pure pieces, shared with the create sheets.
    static Frontmatter parseFrontmatter(const QString &text);
    // The name an item's id carries: the file's base name, or its folder's name for a short
    // upper-case one such as SKILL.
    static QString derivedName(const QString &path);
    static QString slug(const QString &name);
    static QString templateText(CustomItem::ItemType type, const QString &name, const QString &slug);
    static CustomItem makeItem(const QString &path, const QString &content, CustomItem::ItemType type,
                               CustomItem::Scope scope);
};

} // namespace corvane

/*
 * Maps the scope and item-type enums to their stored raw names, labels, folder names and icon
 * names. Every type text comes from one table indexed by the enum's ordinal. typeFromRawValue
 * inverts rawValue by scanning allTypes().
 */
#include "Models/CustomItem.h"

namespace corvane {

QString CustomItem::rawValue(Scope scope)
{
    // Any scope other than project maps to global.
    return scope == Scope::project ? QStringLiteral("project") : QStringLiteral("global");
}

QString CustomItem::label(Scope scope)
{
    return scope == Scope::project ? QStringLiteral("Project") : QStringLiteral("Global");
}

QList<CustomItem::ItemType> CustomItem::allTypes()
{
    return {ItemType::skill, ItemType::agent, ItemType::mcp, ItemType::plugin, ItemType::health, ItemType::memory};
}

namespace {
struct TypeTexts
{
    const char *raw;
    const char *label;
    const char *plural;
    const char *directory;
    const char *icon;
};

const TypeTexts &texts(CustomItem::ItemType type)
{
    // The rows must stay in the enum's declaration order, since texts() indexes by ordinal. The
    // four hosted categories have an empty directory.
    static const TypeTexts table[] = {
        {"skill", "Skill", "Skills", "skills", "sparkles"},
        {"agent", "Agent", "Agents", "agents", "person.crop.circle"},
        {"mcp", "MCP Server", "MCP", "", "cable.connector"},
        {"plugin", "Plugin", "Plugins", "", "puzzlepiece.extension"},
        {"health", "Health", "Health", "", "checkmark.shield"},
        {"memory", "Memory", "Memory", "", "brain"},
    };
    return table[int(type)];
}
} // namespace

QString CustomItem::rawValue(ItemType type)
{
    return QString::fromLatin1(texts(type).raw);
}

std::optional<CustomItem::ItemType> CustomItem::typeFromRawValue(const QString &raw)
{
    // The match is exact and case-sensitive: "mcp" gives mcp, while "MCP" gives nothing.
    for (ItemType type : allTypes()) {
        if (rawValue(type) == raw)
            return type;
    }
    return std::nullopt;
}

QString CustomItem::label(ItemType type)
{
    return QString::fromLatin1(texts(type).label);
}

QString CustomItem::pluralLabel(ItemType type)
{
    return QString::fromLatin1(texts(type).plural);
}

QString CustomItem::directory(ItemType type)
{
    return QString::fromLatin1(texts(type).directory);
}

QString CustomItem::icon(ItemType type)
{
    return QString::fromLatin1(texts(type).icon);
}

} // namespace corvane

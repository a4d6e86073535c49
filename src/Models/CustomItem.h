#pragma once

#include <optional>

#include <QList>
#include <QString>

namespace corvane {

// One customisation file of the default agent (a skill or a sub-agent) as read from disk.
struct CustomItem
{
    enum class Scope
    {
        project,
        global
    };
    // The hub's categories, in the order it shows them; only skill and agent are files here.
    enum class ItemType
    {
        skill,
        agent,
        mcp,
        plugin,
        health,
        memory
    };

    // scope-type-<name derived from the path>; not unique, so lists key on url.
    QString id;
    QString name;
    QString description;
    Scope scope = Scope::project;
    ItemType type = ItemType::skill;
    // The file read: for a skill kept in a folder, the SKILL.md inside it.
    QString url;
    QString content;

    bool operator==(const CustomItem &other) const
    {
        return id == other.id && url == other.url && content == other.content;
    }

    static QString rawValue(Scope scope);
    static QString label(Scope scope);

    static QList<ItemType> allTypes();
    static QString rawValue(ItemType type);
    static std::optional<ItemType> typeFromRawValue(const QString &raw);
    static QString label(ItemType type);
    static QString pluralLabel(ItemType type);
    // The folder under ".claude" holding the type's files; empty for the hosted categories.
    static QString directory(ItemType type);
    static QString icon(ItemType type);
};

} // namespace corvane

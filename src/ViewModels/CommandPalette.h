#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "Models/Keyboard/KeyChord.h"

namespace corvane {

class AppState;
class KeybindingStore;

// One entry of the command palette.
struct CommandItem
{
    enum class Category
    {
        goTo,
        repos,
        files,
        notes,
        todos,
        commands
    };

    QString id;
    QString title;
    std::optional<QString> subtitle;
    Category category = Category::goTo;
    std::optional<KeyChord> shortcut; // command entries only
    std::function<void()> run;
    // Lower-cased once when the list is built, so ranking never lower-cases per keystroke.
    QString titleKey;
    QString subtitleKey;

    static CommandItem make(QString id, QString title, std::optional<QString> subtitle, Category category,
                            std::function<void()> run, std::optional<KeyChord> shortcut = std::nullopt);
};

// "Go to", "Repos", "Files", "Notes", "Todos", "Command".
QString rawValue(CommandItem::Category category);
std::optional<CommandItem::Category> commandCategoryFromRawValue(const QString &raw);
// The icon name of the category's rows.
QString icon(CommandItem::Category category);

namespace CommandPalette {

// The whole list, built afresh: sections, Git views, open and recent repositories, the files of
// the connected repository, notes, to-dos and every remappable action with its chord.
QList<CommandItem> items(AppState &appState, const KeybindingStore &store);
// Positions in items of the entries that match the query, best first: the title begins with it,
// contains it, holds its letters in order, then the subtitle contains it; equal ranks keep
// list order. An empty query lists the go-to and repository entries.
QList<qsizetype> filterIndexes(const QList<CommandItem> &items, const QString &query);
QList<CommandItem> filter(const QList<CommandItem> &items, const QString &query);
// Trimmed of spaces and tabs, lower-cased.
QString normalizedQuery(const QString &query);

} // namespace CommandPalette

} // namespace corvane

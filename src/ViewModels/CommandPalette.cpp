/*
 * Builds the command palette's entries and ranks them against a typed query. items gathers entries
 * from AppState, the notes and to-do services and the key bindings. Each entry has a run closure
 * that holds a raw pointer to the AppState, so that state must outlive the list. CommandItem::make
 * stores lower-cased title and subtitle keys once, and filterIndexes compares a normalized query
 * against those keys only; filter maps the resulting positions back to items.
 */
#include "ViewModels/CommandPalette.h"

#include <QFileInfo>
#include <QSet>

#include "Models/Keyboard/KeyAction.h"
#include "Services/NotesService.h"
#include "Services/TodosService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/KeybindingStore.h"
#include "ViewModels/KeyboardActionDispatcher.h"

namespace corvane {

namespace {

using Category = CommandItem::Category;

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Greedy scan: each query character is sought after the previous match, e.g. "gst" in "git status"
// matches at 0, 4 and 5. An empty query matches any text.
bool isSubsequence(QStringView query, QStringView text)
{
    qsizetype at = 0;
    for (const QChar c : query) {
        while (at < text.size() && text[at] != c)
            ++at;
        if (at == text.size())
            return false;
        ++at;
    }
    return true;
}

bool isBlank(QChar c)
{
    // Tabs and Unicode space separators count as blank; line breaks do not, so they are not
    // trimmed.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

CommandItem CommandItem::make(QString id, QString title, std::optional<QString> subtitle, Category category,
                              std::function<void()> run, std::optional<KeyChord> shortcut)
{
    // An absent subtitle gets an empty key, which a non-empty query never matches.
    CommandItem item{std::move(id), std::move(title), std::move(subtitle), category, shortcut, std::move(run), {}, {}};
    item.titleKey = item.title.toLower();
    item.subtitleKey = item.subtitle.value_or(QString()).toLower();
    return item;
}

QString rawValue(CommandItem::Category category)
{
    switch (category) {
    case Category::goTo:
        return QStringLiteral("Go to");
    case Category::repos:
        return QStringLiteral("Repos");
    case Category::files:
        return QStringLiteral("Files");
    case Category::notes:
        return QStringLiteral("Notes");
    case Category::todos:
        return QStringLiteral("Todos");
    case Category::commands:
        // commands leaves the switch and gets the "Command" default below.
        break;
    }
    return QStringLiteral("Command");
}

std::optional<CommandItem::Category> commandCategoryFromRawValue(const QString &raw)
{
    // Works as the inverse of rawValue by trying each category in turn; any text that rawValue
    // never produces yields no value.
    for (Category category : {Category::goTo, Category::repos, Category::files, Category::notes, Category::todos,
                              Category::commands}) {
        if (rawValue(category) == raw)
            return category;
    }
    return std::nullopt;
}

QString icon(CommandItem::Category category)
{
    switch (category) {
    case Category::goTo:
        return QStringLiteral("arrow.forward.circle");
    case Category::repos:
        return QStringLiteral("folder");
    case Category::files:
        return QStringLiteral("doc.text");
    case Category::notes:
        return QStringLiteral("note.text");
    case Category::todos:
        return QStringLiteral("checklist");
    case Category::commands:
        break;
    }
    return QStringLiteral("command");
}

namespace CommandPalette {

QList<CommandItem> items(AppState &appState, const KeybindingStore &store)
{
    AppState *state = &appState;
    // Section rows clear the Git selection before choosing the section.
    const auto showSection = [state](SidebarSection section) {
        state->setSelectedGitSection(std::nullopt);
        state->setSelectedSection(section);
    };
    QList<CommandItem> list;
    for (SidebarSection section : allSidebarSections()) {
        // The work hub section gets no row.
        if (section == SidebarSection::workHub)
            continue;
        list.append(CommandItem::make(QStringLiteral("section-") + rawValue(section), rawValue(section),
                                      QStringLiteral("Section"), Category::goTo,
                                      [showSection, section] { showSection(section); }));
    }
    for (GitSection git : allGitSections()) {
        list.append(CommandItem::make(QStringLiteral("git-") + rawValue(git), rawValue(git), QStringLiteral("Git"),
                                      Category::goTo, [state, git] { state->setSelectedGitSection(git); }));
    }
    QSet<QString> tabPaths;
    for (const RecentRepo &tab : appState.openRepoTabs()) {
        tabPaths.insert(tab.path);
        list.append(CommandItem::make(QStringLiteral("repo-") + tab.path, tab.name, tab.path, Category::repos,
                                      [state, tab] { state->switchToRepoTab(tab); }));
    }
    for (const RecentRepo &recent : AppState::getAllRecentRepos()) {
        // Recent repositories that are already open as tabs are skipped, so each path has one row,
        // the tab's.
        if (tabPaths.contains(recent.path))
            continue;
        list.append(CommandItem::make(QStringLiteral("recent-") + recent.path, recent.name, recent.path,
                                      Category::repos, [state, recent] { state->connectRecentRepo(recent); }));
    }
    for (const QString &path : appState.repoFiles()) {
        const QFileInfo info(path);
        // The subtitle is the parent folder's name: "/r/src/main.cpp" shows "main.cpp" under
        // "src".
        list.append(CommandItem::make(QStringLiteral("file-") + path, info.fileName(), QFileInfo(info.path()).fileName(),
                                      Category::files, [showSection, state, path] {
                                          showSection(SidebarSection::files);
                                          state->selectFile(path);
                                      }));
    }
    // Notes and to-dos are read from their services each time the list is built.
    for (const Note &note : NotesService::loadAll()) {
        const QUuid id = note.id;
        list.append(CommandItem::make(QStringLiteral("note-") + uuidText(id), note.title(), QStringLiteral("Note"),
                                      Category::notes, [showSection, state, id] {
                                          showSection(SidebarSection::notes);
                                          state->setSelectedNoteID(id);
                                      }));
    }
    for (const TodoTask &task : TodosService::loadAll()) {
        // A to-do row only opens the to-do section; it does not select the task.
        list.append(CommandItem::make(QStringLiteral("todo-") + uuidText(task.id), task.title,
                                      task.isCompleted ? QStringLiteral("Todo · done") : QStringLiteral("Todo"),
                                      Category::todos, [showSection] { showSection(SidebarSection::todos); }));
    }
    for (const KeyAction &action : KeyAction::remappable()) {
        // Each remappable action runs through the keyboard dispatcher and shows the chord the
        // store currently binds to it, if any.
        list.append(CommandItem::make(QStringLiteral("cmd-") + action.id(), action.title(), rawValue(action.category()),
                                      Category::commands,
                                      [state, action] { KeyboardActionDispatcher::run(action, *state); },
                                      store.chord(action)));
    }
    return list;
}

QString normalizedQuery(const QString &query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    while (start < end && isBlank(query.at(start)))
        ++start;
    while (end > start && isBlank(query.at(end - 1)))
        --end;
    // For example, "  Git\t" gives "git".
    return query.mid(start, end - start).toLower();
}

QList<qsizetype> filterIndexes(const QList<CommandItem> &items, const QString &query)
{
    const QString q = normalizedQuery(query);
    QList<qsizetype> ranked[4];
    // ranked[0] doubles as the whole result here; the other buckets stay empty.
    if (q.isEmpty()) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].category == Category::goTo || items[i].category == Category::repos)
                ranked[0].append(i);
        }
        return ranked[0];
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString &t = items[i].titleKey;
        // Each item lands in the first bucket it fits, so the subtitle is tested only when the
        // title fails all three tests: for "st", "Status" ranks 0, "Git status" 1 and "Sort tabs"
        // 2.
        if (t.startsWith(q))
            ranked[0].append(i);
        else if (t.contains(q))
            ranked[1].append(i);
        else if (isSubsequence(q, t))
            ranked[2].append(i);
        else if (items[i].subtitleKey.contains(q))
            ranked[3].append(i);
    }
    // A stable sort by rank is a concatenation of the ranks in list order.
    QList<qsizetype> result = std::move(ranked[0]);
    for (int rank = 1; rank < 4; ++rank)
        result.append(ranked[rank]);
    return result;
}

QList<CommandItem> filter(const QList<CommandItem> &items, const QString &query)
{
    QList<CommandItem> result;
    for (const qsizetype i : filterIndexes(items, query))
        result.append(items[i]);
    return result;
}

} // namespace CommandPalette

} // namespace corvane

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "Services/NotesService.h"
#include "Services/TodosService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/CommandPalette.h"
#include "ViewModels/KeybindingStore.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;

namespace {

using Category = CommandItem::Category;

// Uses the title as both id and title. An empty subtitle becomes nullopt, so table rows can leave
// it out. The category defaults to commands.
CommandItem entry(const QString &title, const QString &subtitle = {}, Category category = Category::commands)
{
    return CommandItem::make(title, title, subtitle.isEmpty() ? std::nullopt : std::optional<QString>(subtitle),
                             category, {});
}

QStringList titles(const QList<CommandItem> &items)
{
    QStringList result;
    for (const CommandItem &item : items)
        result << item.title;
    return result;
}

// Creates the parent folders first. A failed QVERIFY here returns only from this helper, not from
// the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class CommandPaletteTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void ranking_data();
    void ranking();
    void emptyStateListsTheFixedEntries();
    void itemsOverARepositoryNotesAndTodos();
    void brokenNotesIndexOrTodosGiveNothing();
};

void CommandPaletteTest::cleanup()
{
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corvane Lite"))
        .removeRecursively();
}

void CommandPaletteTest::ranking_data()
{
    QTest::addColumn<QList<CommandItem>>("items");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Each word matches a query in a different way. For "qn", "Quick Note" matches only as a
    // subsequence, "Unqnown" contains it, "qnx" begins with it, and "main.cpp" can match only
    // through its subtitle "quantum".
    const QList<CommandItem> words{entry("Quick Note"), entry("Unqnown"), entry("qnx"), entry("Sessions", "Section"),
                                   entry("main.cpp", "quantum")};
    // "quantum" holds q…n as a subsequence, yet main.cpp is expected to be left out. So the table
    // expects subtitles to match only as a contiguous run, ranked after all title matches.
    QTest::newRow("begins, contains, subsequence, then subtitle")
        << words << "qn" << QStringList{"qnx", "Unqnown", "Quick Note"};
    QTest::newRow("subtitle last") << words << "qua" << QStringList{"main.cpp"};
    // The query is trimmed of spaces and tabs and compared without case, so it gives the same
    // result as "qn".
    QTest::newRow("spaces and capitals") << words << "  \tQN " << QStringList{"qnx", "Unqnown", "Quick Note"};
    // Both titles begin with the query and rank equally. The expected order is input order, which
    // puts the goTo entry first.
    QTest::newRow("equal ranks keep list order")
        << QList<CommandItem>{entry("Agents", "Section", Category::goTo), entry("Agents", "Sections")} << "agents"
        << QStringList{"Agents", "Agents"};
    QTest::newRow("no match") << words << "zzz" << QStringList{};
    // A whitespace-only query counts as empty. Only the goTo and repos entries are kept, in input
    // order.
    QTest::newRow("empty query: go-to and repos only")
        << QList<CommandItem>{entry("a", {}, Category::files), entry("b", {}, Category::goTo),
                              entry("c", {}, Category::notes), entry("d", {}, Category::repos),
                              entry("e", {}, Category::todos), entry("f")}
        << "   " << QStringList{"b", "d"};
    // "Unqnown" holds "nq" as a run (letters 2–3). "Quick Note" has no q after an n, so it does
    // not match.
    QTest::newRow("letters out of order do not match") << words << "nq" << QStringList{"Unqnown"};
}

void CommandPaletteTest::ranking()
{
    QFETCH(QList<CommandItem>, items);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    QCOMPARE(titles(CommandPalette::filter(items, query)), expected);
}

void CommandPaletteTest::emptyStateListsTheFixedEntries()
{
    AppState state;
    KeybindingStore store;
    const QList<CommandItem> items = CommandPalette::items(state, store);
    // The fixed list is 9 section entries, then 7 git entries, then 35 commands, 51 in all. With
    // this layout, index 11 (9 + 2) is the third git entry.
    QCOMPARE(items.size(), 9 + 7 + 35);
    QCOMPARE(items.first().id, QStringLiteral("section-Agents"));
    QCOMPARE(items.at(3).id, QStringLiteral("section-Quick Note"));
    QCOMPARE(items.at(9 + 2).id, QStringLiteral("git-Pull Requests"));
    // Index 33 (16 + 17) is the 18th command, which comes after the 16 go-to entries.
    const CommandItem &palette = items.at(16 + 17);
    QCOMPARE(palette.id, QStringLiteral("cmd-global.commandPalette"));
    QCOMPARE(palette.subtitle, std::optional<QString>(QStringLiteral("Global")));
    QCOMPARE(palette.shortcut->glyphs(), QStringLiteral("Ctrl+Shift+K"));
    // With no repository there are no repos entries, so the empty query keeps only the 16 go-to
    // entries (9 + 7).
    QCOMPARE(CommandPalette::filter(items, QString()).size(), 16);
    // Both "Agents" entries begin with the query; the go-to one comes first.
    const QList<CommandItem> agents = CommandPalette::filter(items, QStringLiteral("agents"));
    QCOMPARE(agents.at(0).id, QStringLiteral("section-Agents"));
    QCOMPARE(agents.at(1).id, QStringLiteral("cmd-section.Agents"));
    // The chord shown is the store's.
    QVERIFY(store.rebind(KeyAction::plain(KeyAction::Kind::commandPalette), KeyChord::make(QStringLiteral("p"), 7)));
    // The items are built again after the rebind. The shortcut is read from the store each time
    // the list is built, not kept from the first build.
    QCOMPARE(CommandPalette::items(state, store).at(16 + 17).shortcut->glyphs(), QStringLiteral("Ctrl+Shift+Alt+P"));
    // Running an entry acts on the live state.
    agents.at(0).run();
    // The "Agents" section entry selects SidebarSection::chat, not an enum value with the same
    // name.
    QCOMPARE(state.selectedSection(), SidebarSection::chat);
    // The first match for "history" is the git History entry, which sets selectedGitSection
    // instead of the sidebar section.
    CommandPalette::filter(items, QStringLiteral("history")).first().run();
    QCOMPARE(state.selectedGitSection(), std::optional<GitSection>(GitSection::history));
}

void CommandPaletteTest::itemsOverARepositoryNotesAndTodos()
{
    TempGitRepo repo;
    QVERIFY(repo.isValid());
    // One file sits at the repository root and one sits in a subfolder, so both subtitle forms can
    // be checked below.
    repo.commitFiles({{QStringLiteral("README.md"), "hello\n"}, {QStringLiteral("widgets/Button.cpp"), "x\n"}},
                     QStringLiteral("files"));
    const QString notes = NotesService::notesDirectory();
    const QUuid noteId = QUuid::createUuid();
    // The index lists two notes, but only a.md is written; gone.md never exists on disk. The first
    // id is written in uppercase, matching the "note-" id expected later.
    writeFile(notes + QStringLiteral("/.notes-metadata.json"),
              QStringLiteral(R"([{"id": "%1", "filename": "a.md", "createdAt": 1, "modifiedAt": 2},
                                 {"id": "%2", "filename": "gone.md", "createdAt": 1, "modifiedAt": 2}])")
                  .arg(noteId.toString(QUuid::WithoutBraces).toUpper(), QUuid::createUuid().toString(QUuid::WithoutBraces))
                  .toUtf8());
    // Leading blank and whitespace-only lines are skipped and the "## " marker is dropped, giving
    // the title "Groceries list".
    writeFile(notes + QStringLiteral("/a.md"), "\n  \n## Groceries list\nmilk\n");
    const QUuid openId = QUuid::createUuid();
    writeFile(TodosService::fileURL(),
              QStringLiteral(R"([{"id": "%1", "title": "Ship it", "isCompleted": false, "isImportant": false,
                                  "steps": [], "repeatRule": "none", "attachments": [], "note": "", "createdAt": 1},
                                 {"id": "%2", "title": "Write tests", "isCompleted": true, "isImportant": false,
                                  "steps": [], "repeatRule": "none", "attachments": [], "note": "", "createdAt": 1}])")
                  .arg(openId.toString(QUuid::WithoutBraces).toUpper(), QUuid::createUuid().toString(QUuid::WithoutBraces))
                  .toUtf8());

    AppState state;
    QSignalSpy files(&state, &AppState::repoFilesChanged);
    state.connectRepo(repo.path());
    // The repository's files are not listed straight after connectRepo. QTRY_VERIFY processes
    // events until both committed files appear, or it times out.
    QTRY_VERIFY(state.repoFiles().size() >= 2);
    KeybindingStore store;
    const QList<CommandItem> items = CommandPalette::items(state, store);

    QStringList repos;
    for (const CommandItem &item : items) {
        if (item.category == Category::repos)
            repos << item.id;
    }
    // An open tab that is also a recent repository is listed once.
    QCOMPARE(repos, QStringList{QStringLiteral("repo-") + repo.path()});

    const QList<CommandItem> button = CommandPalette::filter(items, QStringLiteral("button"));
    // A nested file's subtitle is its folder path relative to the repository.
    QCOMPARE(button.first().subtitle, std::optional<QString>(QStringLiteral("widgets")));
    const QList<CommandItem> readme = CommandPalette::filter(items, QStringLiteral("readme"));
    // A root-level file's subtitle is the repository folder's own name.
    QCOMPARE(readme.first().subtitle, std::optional<QString>(QFileInfo(repo.path()).fileName()));
    // Found by its folder's name only: after every title match.
    const QList<CommandItem> byFolder = CommandPalette::filter(items, QStringLiteral("widgets"));
    QCOMPARE(byFolder.last().title, QStringLiteral("Button.cpp"));
    // Running a file entry switches to the files section and selects that file's full path.
    button.first().run();
    QCOMPARE(state.selectedSection(), SidebarSection::files);
    QVERIFY(state.selectedFileURL().endsWith(QStringLiteral("widgets/Button.cpp")));

    const QList<CommandItem> note = CommandPalette::filter(items, QStringLiteral("groceries"));
    QCOMPARE(note.size(), 1);
    QCOMPARE(note.first().id, QStringLiteral("note-") + noteId.toString(QUuid::WithoutBraces).toUpper());
    QCOMPARE(note.first().title, QStringLiteral("Groceries list"));
    note.first().run();
    QCOMPARE(state.selectedSection(), SidebarSection::notes);
    QCOMPARE(state.selectedNoteID(), std::optional<QUuid>(noteId));

    const QList<CommandItem> open = CommandPalette::filter(items, QStringLiteral("ship"));
    QCOMPARE(open.first().subtitle, std::optional<QString>(QStringLiteral("Todo")));
    QCOMPARE(CommandPalette::filter(items, QStringLiteral("write tests")).first().subtitle,
             std::optional<QString>(QStringLiteral("Todo · done")));
    open.first().run();
    QCOMPARE(state.selectedSection(), SidebarSection::todos);
    QVERIFY(!state.pendingOpenTodoId());
    // The empty query shows none of them.
    for (const CommandItem &item : CommandPalette::filter(items, QString()))
        QVERIFY(item.category == Category::goTo || item.category == Category::repos);
}

void CommandPaletteTest::brokenNotesIndexOrTodosGiveNothing()
{
    // The index id is not a UUID, which makes the whole index unreadable.
    writeFile(NotesService::notesDirectory() + QStringLiteral("/.notes-metadata.json"),
              R"([{"id": "not-a-uuid", "filename": "a.md", "createdAt": 1, "modifiedAt": 2}])");
    writeFile(NotesService::notesDirectory() + QStringLiteral("/a.md"), "Title\n");
    // The broken index is kept aside and the list rebuilt from the note files.
    QCOMPARE(NotesService::loadAll().size(), 1);
    // The recovery notice is set when the index is rebuilt and is non-empty here.
    QVERIFY(!NotesService::takeRecoveryNotice().isEmpty());
    // A title of the wrong type makes the whole file load as empty, not as a partial list.
    writeFile(TodosService::fileURL(), R"([{"id": "6F0C3E4A-1B2C-4D5E-8F90-A1B2C3D4E5F6", "title": 5}])");
    QVERIFY(TodosService::loadAll().isEmpty());
    writeFile(TodosService::fileURL(), "not json");
    QVERIFY(TodosService::loadAll().isEmpty());
    // A body of only blank lines and a bare "# " marker gives an empty title.
    QCOMPARE((Note{{}, {}, QStringLiteral("  \n\t\n# "), {}, {}, {}}.title()), QString());
    // A whitespace-only body gives "Untitled", unlike the bare heading marker above, which gives
    // an empty title.
    QCOMPARE((Note{{}, {}, QStringLiteral(" \n ")}.title()), QStringLiteral("Untitled"));
}

CORVANE_TEST_MAIN(CommandPaletteTest)
#include "CommandPaletteTest.moc"

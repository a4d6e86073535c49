/*
 * Pins the keyboard action table: the fields and default chords of selected entries of
 * KeyAction::allCases by position, the list's size, ends and unique ids, how payloads affect
 * equality and hashing, and that default chords neither repeat nor collide with desktop or
 * terminal chords. The last test checks that category names parse back only in their exact
 * spelling.
 */
#include <QSet>
#include <QTest>

#include "Models/Keyboard/KeyAction.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class KeyActionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void table_data();
    void table();
    void listsAndPayloadActions();
    void linuxDefaultsLeaveTerminalAndDesktopKeys();
    void categoryFromRawValue();
};

void KeyActionTest::table_data()
{
    // Each row finds an action by its index in allCases, so inserting or reordering actions shifts
    // these positions and fails the matching rows.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("scope");
    QTest::addColumn<QString>("chord");
    // Scopes travel as ints because the columns are declared int.
    const int global = int(KeyScope::global);
    const int panes = int(KeyScope::panes);
    const int chat = int(KeyScope::chatPanes);
    // Section ids are section. plus the display name, spaces included, as in section.Quick Note.
    QTest::newRow("agents") << 0 << "section.Agents" << "Agents" << "Sections" << global << "Ctrl+Shift+1";
    QTest::newRow("quick note") << 3 << "section.Quick Note" << "Quick Note" << "Sections" << global << "Ctrl+Shift+4";
    QTest::newRow("toolkit") << 7 << "section.Toolkit" << "Toolkit" << "Sections" << global << "Ctrl+Shift+8";
    QTest::newRow("changes") << 8 << "git.Changes" << "Changes" << "Git" << global << "Ctrl+Shift+Alt+1";
    QTest::newRow("pull requests") << 10 << "git.Pull Requests" << "Pull Requests" << "Git" << global
                                   << "Ctrl+Shift+Alt+3";
    QTest::newRow("worktrees") << 14 << "git.Worktrees" << "Worktrees" << "Git" << global << "Ctrl+Shift+Alt+7";
    QTest::newRow("cycle prev") << 15 << "section.cyclePrev" << "Previous Section" << "Sections" << global
                                << "Ctrl+Shift+Up";
    QTest::newRow("palette") << 17 << "global.commandPalette" << "Command Palette" << "Global" << global
                             << "Ctrl+Shift+K";
    QTest::newRow("cheat sheet") << 18 << "global.cheatSheet" << "Keyboard Shortcuts" << "Global" << global
                                 << "Ctrl+Shift+/";
    QTest::newRow("toggle terminal") << 19 << "global.toggleTerminal" << "Toggle Terminal" << "Global" << global
                                     << "Ctrl+Shift+Alt+T";
    QTest::newRow("zoom in") << 20 << "global.zoomIn" << "Zoom In" << "Global" << global << "Ctrl+Shift+Plus";
    QTest::newRow("actual size") << 22 << "global.zoomReset" << "Actual Size" << "Global" << global << "Ctrl+Shift+0";
    QTest::newRow("save") << 23 << "global.save" << "Save" << "Global" << global << "Ctrl+S";
    QTest::newRow("new workspace") << 24 << "workspace.new" << "New Workspace" << "Workspaces" << panes
                                   << "Ctrl+Shift+N";
    QTest::newRow("close workspace") << 25 << "workspace.close" << "Close Workspace" << "Workspaces" << panes
                                     << "Ctrl+Shift+Alt+W";
    QTest::newRow("workspace next") << 27 << "workspace.next" << "Next Workspace" << "Workspaces" << panes
                                    << "Ctrl+Shift+PgDown";
    QTest::newRow("new pane") << 28 << "pane.new" << "New Pane" << "Panes" << panes << "Ctrl+Shift+D";
    QTest::newRow("new pane vertical") << 29 << "pane.newVertical" << "New Pane (Vertical)" << "Panes" << panes
                                       << "Ctrl+Shift+Alt+D";
    QTest::newRow("focus prev") << 30 << "pane.focusPrev" << "Focus Previous Pane" << "Panes" << panes
                                << "Ctrl+Shift+Left";
    QTest::newRow("close pane") << 32 << "pane.close" << "Close Pane" << "Panes" << panes << "Ctrl+Shift+W";
    QTest::newRow("toggle axis") << 33 << "pane.toggleAxis" << "Toggle Pane Axis" << "Panes" << chat
                                 << "Ctrl+Shift+Alt+\\";
    QTest::newRow("restart") << 34 << "pane.restart" << "Restart Chat" << "Panes" << chat << "Ctrl+Shift+R";
}

void KeyActionTest::table()
{
    QFETCH(int, position);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, category);
    QFETCH(int, scope);
    QFETCH(QString, chord);
    const KeyAction action = KeyAction::allCases().at(position);
    QCOMPARE(action.id(), id);
    QCOMPARE(action.title(), title);
    QCOMPARE(rawValue(action.category()), category);
    QCOMPARE(int(action.scope()), scope);
    QVERIFY(action.defaultChord());
    QCOMPARE(action.defaultChord()->glyphs(), chord);
    // fromId must give back the same action, so every listed id round-trips.
    QCOMPARE(KeyAction::fromId(id), std::optional<KeyAction>(action));
}

void KeyActionTest::listsAndPayloadActions()
{
    const QList<KeyAction> all = KeyAction::allCases();
    // 35 entries, one past the highest index 34 used in the table.
    QCOMPARE(all.size(), 35);
    // The first entry is the chat section, whose id row 0 shows as section.Agents.
    QCOMPARE(all.first(), KeyAction::forSection(SidebarSection::chat));
    QCOMPARE(all.last(), KeyAction::plain(KeyAction::Kind::restartPane));
    // Every action is remappable, and the two lists match in order too.
    QCOMPARE(KeyAction::remappable(), all);
    QSet<QString> ids;
    for (const KeyAction &action : all)
        ids.insert(action.id());
    // A smaller set would mean two actions share an id.
    QCOMPARE(ids.size(), all.size());
    // Sections outside the numbered list: valid actions, no chord, in neither list.
    for (SidebarSection section : {SidebarSection::workHub, SidebarSection::usage}) {
        const KeyAction action = KeyAction::forSection(section);
        QVERIFY(!action.defaultChord());
        QVERIFY(!all.contains(action));
        QCOMPARE(action.category(), KeyActionCategory::sections);
    }
    // The workHub id uses a display name, Tickets Hub, not the enum name.
    QCOMPARE(KeyAction::forSection(SidebarSection::workHub).id(), QStringLiteral("section.Tickets Hub"));
    // Payloads decide equality and hashing.
    QVERIFY(KeyAction::forGit(GitSection::tags) != KeyAction::forGit(GitSection::stashes));
    QVERIFY(qHash(KeyAction::forGit(GitSection::tags)) != qHash(KeyAction::forGit(GitSection::stashes)));
    QCOMPARE(KeyAction::plain(KeyAction::Kind::save), KeyAction::plain(KeyAction::Kind::save));
}

void KeyActionTest::linuxDefaultsLeaveTerminalAndDesktopKeys()
{
    // Seeding the set with the terminal alias chord stops any default from reusing it.
    QSet<KeyChord> chords{KeyAction::terminalAliasChord()};
    // Desktop and input-method chords: GNOME, KDE, IBus.
    const auto takenByDesktop = [](const KeyChord &chord) {
        // m is the chord's raw modifier mask, compared with combined masks.
        const int m = chord.mods;
        const QString &k = chord.key;
        const bool arrow = k == u"left" || k == u"right" || k == u"up" || k == u"down";
        if (chord.has(KeyChord::super))
            return true;
        if (m == (KeyChord::ctrl | KeyChord::alt) && (arrow || k == u"t" || k == u"delete"))
            return true;
        if (m == 7 && (arrow || k == u"r" || k == u"delete" || k == u"pageup" || k == u"pagedown"))
            return true;
        return m == 3 && (k == u"u" || k == u"e");
    };
    for (const KeyAction &action : KeyAction::allCases()) {
        // Every action is dereferenced here, so each must have a default chord.
        const KeyChord chord = *action.defaultChord();
        // A chord already in the set means two actions, or an action and the alias, share it.
        QVERIFY2(!chords.contains(chord), qPrintable(action.id()));
        chords.insert(chord);
        QVERIFY2(!takenByDesktop(chord), qPrintable(action.id()));
        const bool isSave = action == KeyAction::plain(KeyAction::Kind::save);
        // Save must be the only default that isTerminalReserved flags; every other default must
        // report false.
        QVERIFY2(chord.isTerminalReserved() == isSave, qPrintable(action.id()));
    }
    // The alias chord must pass the same desktop and terminal checks.
    QVERIFY(!takenByDesktop(KeyAction::terminalAliasChord()) && !KeyAction::terminalAliasChord().isTerminalReserved());
    // The toolbar's Search opens the palette under the palette's own default.
    QCOMPARE(KeyAction::searchChord(), *KeyAction::plain(KeyAction::Kind::commandPalette).defaultChord());
}

void KeyActionTest::categoryFromRawValue()
{
    // Raw values are display text matched case-sensitively: Agent input maps to terminalInput,
    // while lower case and empty text give nothing.
    QCOMPARE(keyActionCategoryFromRawValue(QStringLiteral("Agent input")), KeyActionCategory::terminalInput);
    QVERIFY(!keyActionCategoryFromRawValue(QStringLiteral("agent input")));
    QVERIFY(!keyActionCategoryFromRawValue(QString()));
    // Every category must round-trip through its raw value.
    for (KeyActionCategory category : allKeyActionCategories())
        QCOMPARE(keyActionCategoryFromRawValue(rawValue(category)), category);
}

CORVANE_TEST_MAIN(KeyActionTest)
#include "KeyActionTest.moc"

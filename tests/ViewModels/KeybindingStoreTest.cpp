/*
 * Tests KeybindingStore over a UserDefaults file in a fresh temporary directory for each test.
 * writeFile plants hand-written JSON before a store exists, and defaults() opens that file as the
 * application would. stored() reads the saved overrides back through a separate UserDefaults, as a
 * later launch would. Tests check chord lookup, the monitor and global lookups by scope, refused
 * rebinds and resets, and what remains on disk after flush.
 */
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "ViewModels/KeybindingStore.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

using K = KeyAction::Kind;

// Builds a chord from a Latin-1 key name and modifier bits through KeyChord::make, the same
// constructor the assertions compare against.
KeyChord chord(const char *key, int mods)
{
    return KeyChord::make(QString::fromLatin1(key), mods);
}

} // namespace

// The store over a real defaults file, written and read back as the application does.
class KeybindingStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void defaultsAndMonitorActions();
    void loadKeepsGoodEntriesAndDropsJunkAtTheNextSave();
    void rebindRefusesAChordAnotherActionHas();
    void resetRefusesADefaultAnotherActionNowHolds();
    void resetWritesAndResetAllLeavesAnEmptyMap();
    void handEditedSharedChordIsReported();

private:
    std::unique_ptr<UserDefaults> defaults();
    QVariantMap stored();
    void writeFile(const QByteArray &json);

    // Recreated in init, so every test starts without a defaults file.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void KeybindingStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

std::unique_ptr<UserDefaults> KeybindingStoreTest::defaults()
{
    // Every instance opens the same file, so the store's writer and the reader made by stored()
    // share one file.
    auto made = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("defaults.json")));
    made->setWriteDelay(std::chrono::milliseconds(0));
    return made;
}

// A fresh instance sees only what was flushed to disk. A missing key gives an empty map.
QVariantMap KeybindingStoreTest::stored()
{
    // What a later launch reads.
    return defaults()->map(KeybindingStore::storeKey).value_or(QVariantMap());
}

// The QFile destructor closes the file when this returns, before any store reads it.
void KeybindingStoreTest::writeFile(const QByteArray &json)
{
    QFile file(m_dir->filePath(QStringLiteral("defaults.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
}

// With no overrides every action has its default chord. monitorAction answers only for
// monitor-scoped actions and globalAction only for global ones, so the same chord can be unknown
// to one and known to the other. An empty key matches nothing.
void KeybindingStoreTest::defaultsAndMonitorActions()
{
    auto file = defaults();
    KeybindingStore store(*file);
    for (const KeyAction &action : KeyAction::allCases())
        QCOMPARE(store.chord(action), action.defaultChord());
    QCOMPARE(store.monitorAction(chord("left", 3)), KeyAction::plain(K::focusPanePrev));
    QCOMPARE(store.monitorAction(chord("d", 3)), KeyAction::plain(K::newPane));
    // The palette is of global scope: the menus' road, not the monitor's.
    QVERIFY(!store.monitorAction(chord("k", 3)));
    QCOMPARE(store.globalAction(chord("k", 3)), KeyAction::plain(K::commandPalette));
    QVERIFY(!store.globalAction(chord("d", 3)));
    QVERIFY(!store.monitorAction(KeyChord{QString(), 3}));
}

void KeybindingStoreTest::loadKeepsGoodEntriesAndDropsJunkAtTheNextSave()
{
    // One valid entry with an extra field (and an uppercase key), an unknown action id, mods given
    // as a string, a bare string value, an empty key, and a valid section entry.
    writeFile(R"({"keybindingOverrides": {
        "pane.close": {"key": "E", "mods": 7, "extra": true},
        "no.such.action": {"key": "q", "mods": 3},
        "pane.new": {"key": "q", "mods": "3"},
        "pane.restart": "Ctrl+Q",
        "workspace.new": {"key": "", "mods": 3},
        "section.Quick Note": {"key": "j", "mods": 3}
    }})");
    auto file = defaults();
    KeybindingStore store(*file);
    // The "E" entry with its extra field still loads and compares equal to chord("e", 7).
    QCOMPARE(store.chord(KeyAction::plain(K::closePane)), chord("e", 7));
    QCOMPARE(store.chord(KeyAction::forSection(SidebarSection::notes)), chord("j", 3));
    // Junk falls back to the defaults.
    QCOMPARE(store.chord(KeyAction::plain(K::newPane)), KeyAction::plain(K::newPane).defaultChord());
    QCOMPARE(store.chord(KeyAction::plain(K::newWorkspace)), KeyAction::plain(K::newWorkspace).defaultChord());
    // The empty key from workspace.new was not registered.
    QVERIFY(!store.monitorAction(KeyChord{QString(), 3}));

    QSignalSpy changed(&store, &KeybindingStore::overridesChanged);
    // The first save rewrites the whole map. Only the two entries that loaded plus the new rebind
    // survive, and the junk is dropped from the file.
    QVERIFY(store.rebind(KeyAction::plain(K::restartPane), chord("y", 7)));
    QCOMPARE(changed.count(), 1);
    file->flush();
    const QVariantMap after = stored();
    QCOMPARE(QSet<QString>(after.keyBegin(), after.keyEnd()),
             (QSet<QString>{"pane.close", "section.Quick Note", "pane.restart"}));
    QCOMPARE(KeyChord::decoded(after.value(QStringLiteral("pane.close"))), chord("e", 7));
    // A later launch reads the same chords.
    auto again = defaults();
    KeybindingStore reloaded(*again);
    QCOMPARE(reloaded.chord(KeyAction::plain(K::restartPane)), chord("y", 7));
}

// newPane and the palette have different scopes, yet the palette's chord is refused, and conflict
// names its holder. An empty key is refused too. Neither refusal emits a signal or writes the
// store key.
void KeybindingStoreTest::rebindRefusesAChordAnotherActionHas()
{
    auto file = defaults();
    KeybindingStore store(*file);
    QSignalSpy changed(&store, &KeybindingStore::overridesChanged);
    // Different scopes, still one chord each.
    QVERIFY(!store.rebind(KeyAction::plain(K::newPane), chord("k", 3)));
    QCOMPARE(store.conflict(KeyAction::plain(K::newPane), chord("k", 3)), KeyAction::plain(K::commandPalette));
    QVERIFY(!store.rebind(KeyAction::plain(K::newPane), KeyChord{QString(), 3}));
    QCOMPARE(changed.count(), 0);
    QVERIFY(!file->contains(KeybindingStore::storeKey));
    // Its own default: stored as an override.
    QVERIFY(store.rebind(KeyAction::plain(K::closePane), chord("w", 3)));
    QVERIFY(store.hasOverride(KeyAction::plain(K::closePane)));
    QCOMPARE(changed.count(), 1);
    file->flush();
    QVERIFY(stored().contains(QStringLiteral("pane.close")));
    // The monitor follows a rebind.
    QVERIFY(store.rebind(KeyAction::plain(K::closePane), chord("q", 7)));
    QCOMPARE(store.monitorAction(chord("q", 7)), KeyAction::plain(K::closePane));
    QVERIFY(!store.monitorAction(chord("w", 3)));
}

// resetToDefault returns the action that blocks the reset, or nullopt once it succeeds. In this
// trace closePane moves to e/7 and newPane takes closePane's default. Resetting closePane is then
// refused, naming newPane, and changes nothing. Resetting newPane first frees that chord, after
// which closePane resets.
void KeybindingStoreTest::resetRefusesADefaultAnotherActionNowHolds()
{
    auto file = defaults();
    KeybindingStore store(*file);
    const KeyAction closePane = KeyAction::plain(K::closePane);
    const KeyAction newPane = KeyAction::plain(K::newPane);
    QVERIFY(store.rebind(closePane, chord("e", 7)));
    QVERIFY(store.rebind(newPane, chord("w", 3)));
    // Bringing Ctrl+Shift+W back to Close Pane would leave one of the two dead.
    QCOMPARE(store.resetToDefault(closePane), std::optional<KeyAction>(newPane));
    QCOMPARE(store.chord(closePane), chord("e", 7));
    QCOMPARE(store.monitorAction(chord("w", 3)), newPane);
    // Once the holder moves on, the reset goes through.
    QVERIFY(!store.resetToDefault(newPane));
    QVERIFY(!store.resetToDefault(closePane));
    QCOMPARE(store.chord(closePane), closePane.defaultChord());
}

// Resetting an action that has no override still writes the store key. resetAll emits a single
// signal and leaves the stored map present but empty, rather than removing it.
void KeybindingStoreTest::resetWritesAndResetAllLeavesAnEmptyMap()
{
    auto file = defaults();
    KeybindingStore store(*file);
    QVERIFY(!store.resetToDefault(KeyAction::plain(K::save)));
    file->flush();
    QVERIFY(defaults()->contains(KeybindingStore::storeKey));
    QVERIFY(store.rebind(KeyAction::plain(K::save), chord("s", 3)));
    QVERIFY(store.rebind(KeyAction::forGit(GitSection::tags), chord("g", 7)));
    QSignalSpy changed(&store, &KeybindingStore::overridesChanged);
    store.resetAll();
    QCOMPARE(changed.count(), 1);
    file->flush();
    const auto after = defaults()->map(KeybindingStore::storeKey);
    QVERIFY(after);
    QVERIFY(after->isEmpty());
    QCOMPARE(store.chord(KeyAction::plain(K::save)), KeyAction::plain(K::save).defaultChord());
}

// The hand-edited file gives newPane the same chord as closePane's default, which rebind would
// never allow. Lookups must still be deterministic, and both actions must show the clash.
void KeybindingStoreTest::handEditedSharedChordIsReported()
{
    writeFile(R"({"keybindingOverrides": {"pane.new": {"key": "w", "mods": 3}}})");
    auto file = defaults();
    KeybindingStore store(*file);
    // The first of allCases wins the key; each row learns of the other.
    QCOMPARE(store.monitorAction(chord("w", 3)), KeyAction::plain(K::newPane));
    QCOMPARE(store.conflict(KeyAction::plain(K::closePane), chord("w", 3)), KeyAction::plain(K::newPane));
    QCOMPARE(store.conflict(KeyAction::plain(K::newPane), chord("w", 3)), KeyAction::plain(K::closePane));
    QVERIFY(!store.rebind(KeyAction::plain(K::closePane), chord("w", 3)));
}

CORVANE_TEST_MAIN(KeybindingStoreTest)
#include "KeybindingStoreTest.moc"

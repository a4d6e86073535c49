/*
 * Tests the keyboard settings pane over a KeybindingStore backed by a UserDefaults file in a fresh
 * temporary directory for each test, so rebinding never touches the shared defaults. Each
 * remappable action has a row whose controls carry the action id: a "keyChord." label, a
 * "keyChange." button, a "keyReset." tool button and a "keyNote." label. Keys go to a line edit
 * inside the view that holds focus, as a user would type them; the recorder must take them before
 * that field does, which the field's text shows. The store is built before the view and destroyed
 * after it, because the view is constructed on it.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "Platform/UserDefaults.h"
#include "ViewModels/KeybindingStore.h"
#include "Views/Settings/KeyboardSettingsView.h"
#include "support/AccessibleNames.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

using K = KeyAction::Kind;
// Ctrl+Shift, the modifiers of both the free chord and the one already bound to Command Palette.
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

} // namespace

// The pane and its recorder, with keys pressed as the user presses them.
class KeyboardSettingsViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void controlsAreNamed();
    void groupsAndRows();
    void recorder_data();
    void recorder();
    void changeMovesCancelAndEscapeEnd();
    void resetRefusalAndResetAll();
    void notesOnTheRow();
    void hidingEndsRecording();

private:
    // Returns nullptr when no child has that name.
    template <typename T> T *find(const QString &name)
    {
        return m_view->findChild<T *>(name);
    }
    QString chordText(const KeyAction &action) { return find<QLabel>(QStringLiteral("keyChord.") + action.id())->text(); }
    QLabel *note(const KeyAction &action) { return find<QLabel>(QStringLiteral("keyNote.") + action.id()); }
    void change(const KeyAction &action) { find<QPushButton>(QStringLiteral("keyChange.") + action.id())->click(); }

    // Fresh per test, so every test starts from the actions' default chords.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<KeybindingStore> m_store;
    std::unique_ptr<KeyboardSettingsView> m_view;
    // Child of the view, so the view deletes it; valid only between init and cleanup.
    QLineEdit *m_elsewhere = nullptr;
};

void KeyboardSettingsViewTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("defaults.json")));
    m_store = std::make_unique<KeybindingStore>(*m_defaults);
    m_view = std::make_unique<KeyboardSettingsView>(*m_store);
    // Placed in the view's window so key clicks on it pass through the pane as real typing would.
    m_elsewhere = new QLineEdit(m_view.get());
    m_elsewhere->setObjectName(QStringLiteral("elsewhere"));
    m_elsewhere->setAccessibleName(QStringLiteral("Another field"));
    m_view->show();
    // Waits until the window is shown, since focus and key events need an exposed window.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_elsewhere->setFocus();
}

// View first, store second: the view was built on the store and must not outlive it.
void KeyboardSettingsViewTest::cleanup()
{
    m_view.reset();
    m_store.reset();
}

// Each row shows the store's chord and a reset button; category headers are found as labels whose
// text parses as a category.
void KeyboardSettingsViewTest::groupsAndRows()
{
    for (const KeyAction &action : KeyAction::remappable()) {
        QCOMPARE(chordText(action), m_store->chord(action)->glyphs());
        QVERIFY(find<QToolButton>(QStringLiteral("keyReset.") + action.id()));
        QCOMPARE(find<QToolButton>(QStringLiteral("keyReset.") + action.id())->toolTip(), QStringLiteral("Reset to default"));
    }
    QStringList headers;
    for (QLabel *label : m_view->findChildren<QLabel *>()) {
        if (keyActionCategoryFromRawValue(label->text()))
            headers << label->text();
    }
    QCOMPARE(headers, (QStringList{"Sections", "Git", "Workspaces", "Panes", "Global"}));
}

// One key press after starting to record New Pane: whether recording goes on, what the row shows,
// and the message or note under it (empty when hidden). Refused or ignored presses leave "Press
// keys…"; a shifted symbol is stored as its key, ")" with Ctrl+Alt+Shift becoming
// Ctrl+Shift+Alt+0.
void KeyboardSettingsViewTest::recorder_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("stillRecording");
    QTest::addColumn<QString>("shown");   // the row's chord text afterwards
    QTest::addColumn<QString>("message"); // under the row; the note when it is stored
    const QString pressKeys = QStringLiteral("Press keys…");
    QTest::newRow("free chord") << int(Qt::Key_E) << int(kCtrlShift) << false << "Ctrl+Shift+E" << "";
    QTest::newRow("bare letter ignored") << int(Qt::Key_E) << 0 << true << pressKeys << "";
    QTest::newRow("modifier alone ignored") << int(Qt::Key_Control) << int(Qt::ControlModifier) << true << pressKeys << "";
    QTest::newRow("silent key never recorded") << int(Qt::Key_VolumeUp) << int(kCtrlShift) << true << pressKeys << "";
    QTest::newRow("shift and a character refused")
        << int(Qt::Key_E) << int(Qt::ShiftModifier) << true << pressKeys << KeyboardSettingsView::shiftRefusal;
    QTest::newRow("shift and a named key stays")
        << int(Qt::Key_F5) << int(Qt::ShiftModifier) << false << "Shift+F5" << KeyboardSettingsView::terminalNote;
    QTest::newRow("taken") << int(Qt::Key_K) << int(kCtrlShift) << true << pressKeys << "Already bound to Command Palette";
    QTest::newRow("terminal key stored with a note")
        << int(Qt::Key_E) << int(Qt::ControlModifier) << false << "Ctrl+E" << KeyboardSettingsView::terminalNote;
    QTest::newRow("super chord stored with a note")
        << int(Qt::Key_E) << int(Qt::MetaModifier) << false << "Super+E" << KeyboardSettingsView::superNote;
    QTest::newRow("shifted symbol is its key")
        << int(Qt::Key_ParenRight) << int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier) << false
        << "Ctrl+Shift+Alt+0" << "";
}

// Starting to record turns the row's label into "Press keys…" and its button into Cancel.
void KeyboardSettingsViewTest::recorder()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, stillRecording);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    const KeyAction pane = KeyAction::plain(K::newPane);
    change(pane);
    QCOMPARE(chordText(pane), QStringLiteral("Press keys…"));
    QCOMPARE(find<QPushButton>(QStringLiteral("keyChange.") + pane.id())->text(), QStringLiteral("Cancel"));
    QTest::keyClick(m_elsewhere, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_view->recording().has_value(), stillRecording);
    QCOMPARE(chordText(pane), shown);
    QCOMPARE(note(pane)->isVisible() ? note(pane)->text() : QString(), message);
    // No key reached another control while recording.
    QVERIFY(m_elsewhere->text().isEmpty());
    // A finished recording is in the store; a pending one has left the default untouched.
    if (!stillRecording)
        QCOMPARE(m_store->chord(pane)->glyphs(), shown);
    else
        QCOMPARE(m_store->chord(pane), pane.defaultChord());
}

// A refused chord leaves recording on with an error; pressing another row's Change moves the
// recording there and clears the error, while the first row keeps its chord.
void KeyboardSettingsViewTest::changeMovesCancelAndEscapeEnd()
{
    const KeyAction first = KeyAction::plain(K::newPane);
    const KeyAction second = KeyAction::plain(K::closePane);
    change(first);
    QTest::keyClick(m_elsewhere, Qt::Key_K, kCtrlShift);
    QVERIFY(!m_view->recordError().isEmpty());
    change(second); // moves the recording and clears the message
    QCOMPARE(m_view->recording(), std::optional<KeyAction>(second));
    QVERIFY(m_view->recordError().isEmpty());
    QCOMPARE(chordText(first), QStringLiteral("Ctrl+Shift+D"));
    // Pressing the recording row's button again, now labelled Cancel, ends recording.
    change(second); // Cancel
    QVERIFY(!m_view->recording());
    change(first);
    // Escape ends recording even with Ctrl held, and stores nothing.
    QTest::keyClick(m_elsewhere, Qt::Key_Escape, Qt::ControlModifier);
    QVERIFY(!m_view->recording());
    QCOMPARE(m_store->chord(first), first.defaultChord());
    // A taken chord, then a free one: applied, the message gone.
    change(first);
    QTest::keyClick(m_elsewhere, Qt::Key_K, kCtrlShift);
    QTest::keyClick(m_elsewhere, Qt::Key_J, kCtrlShift);
    QVERIFY(!m_view->recording());
    QCOMPARE(chordText(first), QStringLiteral("Ctrl+Shift+J"));
    QVERIFY(!note(first)->isVisible());
}

// Close Pane gets Ctrl+Shift+Alt+E (mods 7) and New Pane gets w with mods 3, the chord
// notesOnTheRow shows Close Pane holding by default. Resetting Close Pane is then refused, naming
// New Pane, and its chord stays; Reset all restores every row and hides the note.
void KeyboardSettingsViewTest::resetRefusalAndResetAll()
{
    const KeyAction closePane = KeyAction::plain(K::closePane);
    const KeyAction newPane = KeyAction::plain(K::newPane);
    QVERIFY(m_store->rebind(closePane, KeyChord::make(QStringLiteral("e"), 7)));
    QVERIFY(m_store->rebind(newPane, KeyChord::make(QStringLiteral("w"), 3)));
    find<QToolButton>(QStringLiteral("keyReset.") + closePane.id())->click();
    QCOMPARE(note(closePane)->text(), QStringLiteral("Already bound to New Pane"));
    QCOMPARE(chordText(closePane), QStringLiteral("Ctrl+Shift+Alt+E"));
    find<QPushButton>(QStringLiteral("keyResetAll"))->click();
    for (const KeyAction &action : KeyAction::remappable())
        QCOMPARE(chordText(action), action.defaultChord()->glyphs());
    QVERIFY(!note(closePane)->isVisible());
}

// Builds a separate store and view on the stack over the stored map, so the pane reads the
// conflict at construction; a row with no clash has an empty note.
void KeyboardSettingsViewTest::notesOnTheRow()
{
    // Two rows on one chord, as a hand-edited file leaves them: each names the other.
    m_defaults->setValue(KeybindingStore::storeKey,
                         QVariantMap{{QStringLiteral("pane.new"), QVariantMap{{QStringLiteral("key"), QStringLiteral("w")},
                                                                                {QStringLiteral("mods"), 3}}}});
    KeybindingStore edited(*m_defaults);
    KeyboardSettingsView view(edited);
    const auto noteOf = [&view](const char *id) {
        return view.findChild<QLabel *>(QStringLiteral("keyNote.") + QLatin1String(id))->text();
    };
    QCOMPARE(noteOf("pane.new"), QStringLiteral("Already bound to Close Pane"));
    QCOMPARE(noteOf("pane.close"), QStringLiteral("Already bound to New Pane"));
    QCOMPARE(noteOf("pane.restart"), QString());
}

// Hiding ends recording, and once shown again keys reach the focused field: "a" is typed into it.
void KeyboardSettingsViewTest::hidingEndsRecording()
{
    change(KeyAction::plain(K::save));
    m_view->hide();
    QVERIFY(!m_view->recording());
    // The recorder no longer takes keys.
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_elsewhere->setFocus();
    QTest::keyClick(m_elsewhere, Qt::Key_A);
    QCOMPARE(m_elsewhere->text(), QStringLiteral("a"));
}

// Every control of the pane, including the added field, has an accessible name.
void KeyboardSettingsViewTest::controlsAreNamed()
{
    const QStringList unnamed = test::unnamedControls(m_view.get());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
}

CORVANE_TEST_MAIN(KeyboardSettingsViewTest)
#include "KeyboardSettingsViewTest.moc"

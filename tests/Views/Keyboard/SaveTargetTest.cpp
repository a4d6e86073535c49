/*
 * Drives the Ctrl+S chord through a started KeyboardMonitor, built on a fresh AppState and on a
 * KeybindingStore backed by a defaults file in a temporary folder. init gives each test a new
 * folder and monitor. cleanup deletes any FileEditWindow still open, after marking its document
 * unmodified, then resets the monitor before the store and state it holds references to. One test
 * expects the chord to save an edited file in the active editor window. The other expects the
 * chord to reach a plain window's own shortcut when no save target is active.
 */
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "ViewModels/KeybindingStore.h"
#include "Views/Git/FileEditWindow.h"
#include "Views/Keyboard/KeyboardMonitor.h"
#include "Views/Keyboard/SaveTarget.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// File › Save's chord through the application's real key monitor: the active file-editor window
// saves; in any other window the chord goes on to the focused widget.
class SaveTargetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void ctrlSSavesTheActiveEditorWindow();
    void elsewhereTheChordPassesThrough();

private:
    // A new folder for each test; it holds both the defaults file and the file being edited.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<KeybindingStore> m_store;
    std::unique_ptr<KeyboardMonitor> m_monitor;
};

void SaveTargetTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("defaults.json")));
    m_state = std::make_unique<AppState>();
    m_store = std::make_unique<KeybindingStore>(*m_defaults);
    // The monitor is given the state and store by reference, so both must outlive it; cleanup
    // resets them in the reverse order for that reason.
    m_monitor = std::make_unique<KeyboardMonitor>(*m_state, *m_store);
    m_monitor->start();
}

void SaveTargetTest::cleanup()
{
    // The document is marked unmodified before the window is deleted, so it is destroyed with no
    // edits pending.
    if (FileEditWindow *window = FileEditWindow::instance()) {
        if (window->editor())
            window->editor()->editor()->document()->setModified(false);
        delete window;
    }
    m_monitor.reset();
    m_store.reset();
    m_state.reset();
}

void SaveTargetTest::ctrlSSavesTheActiveEditorWindow()
{
    const QString path = m_dir->filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file ends right after its newline, so text typed at the end lands on a new line:
    // "first\n" plus "second" must read back as "first\nsecond".
    file.write("first\n");
    file.close();
    FileEditWindow *window = FileEditWindow::open(*m_state, path);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    // The chord acts on the active window, so the test waits until the editor window is really
    // active before typing.
    QTRY_COMPARE(QApplication::activeWindow(), window);
    QTRY_VERIFY(window->editor() && window->editor()->isLoaded());
    QPlainTextEdit *text = window->editor()->editor();
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, QStringLiteral("second"));
    QVERIFY(window->editor()->isDirty());
    // The edit must make the window a save target before the chord is sent; otherwise a passing
    // save check would prove nothing.
    QVERIFY(SaveTarget::active());

    QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
    // The save may complete after the key event returns, so the dirty flag is polled rather than
    // read once.
    QTRY_VERIFY(!window->editor()->isDirty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("first\nsecond"));
}

void SaveTargetTest::elsewhereTheChordPassesThrough()
{
    QWidget other;
    auto *layout = new QVBoxLayout(&other);
    auto *field = new QLineEdit(&other);
    layout->addWidget(field);
    // The window's own use of the chord.
    auto *own = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &other);
    QSignalSpy used(own, &QShortcut::activated);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &other);
    field->setFocus();
    // No editor window is open here, so no save target is active and the monitor must leave the
    // chord to the focused window.
    QVERIFY(!SaveTarget::active());
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    // Exactly one activation: the monitor neither swallowed the chord nor delivered it twice.
    QCOMPARE(used.count(), 1);
}

CORVANE_TEST_MAIN(SaveTargetTest)
#include "SaveTargetTest.moc"

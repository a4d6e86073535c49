/*
 * Runs KeyboardMonitor in front of a TerminalView whose Python program puts its terminal in raw
 * mode and prints each read as hex bytes. init builds defaults in a temporary directory, an
 * AppState, a KeybindingStore and a started monitor, plus a window holding the terminal, a line
 * edit and a button. It then waits for the program's "ready" line and for terminal focus. bytesFor
 * presses a key followed by z and reads the new report lines. Tests use it to compare what reaches
 * the program with and without the monitor, to check which chords change panes or post
 * notifications under each focus, and to check behaviour after stop.
 */
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "Platform/Widgets/TerminalView.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "ViewModels/KeybindingStore.h"
#include "Views/Keyboard/KeyboardMonitor.h"
#include "Views/TerminalSession.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Reports every read of its raw terminal as hex bytes, one line per read.
const char *kReporter = R"(
import os, tty
tty.setraw(0)
os.write(1, b"ready\r\n")
while True:
    data = os.read(0, 64)
    os.write(1, (" ".join("%02x" % b for b in data) + "\r\n").encode())
)";

// Raw mode makes control keys arrive as plain bytes rather than as terminal signals. Each read of
// up to 64 bytes becomes one line, so a key's sequence usually shows on a single line.
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

} // namespace

// The one matcher, as a real application event filter, in front of a real terminal whose
// program reports the bytes it receives.
class KeyboardMonitorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void terminalKeysArriveByteExact_data();
    void terminalKeysArriveByteExact();
    void paneChordRunsAndSendsNothing();
    void userOverrideInTerminalKeysTakesIt();
    void routing_data();
    void routing();
    void menuRoadWorksWithoutStart();

private:
    // Presses the key in the terminal and returns the line the program reports for it.
    QString bytesFor(int key, Qt::KeyboardModifiers modifiers);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<KeybindingStore> m_store;
    std::unique_ptr<KeyboardMonitor> m_monitor;
    std::unique_ptr<QWidget> m_window;
    TerminalView *m_terminal = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_button = nullptr;
    // Counts the report lines after "ready" that bytesFor has already consumed.
    int m_reported = 0;
};

void KeyboardMonitorTest::initTestCase()
{
    TerminalSession::installFactory();
}

void KeyboardMonitorTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Bindings and settings go to a file in the temporary directory, fresh for each test.
    m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("defaults.json")));
    m_state = std::make_unique<AppState>();
    // Starting in chat lets menuRoadWorksWithoutStart see the switch to sessions.
    m_state->setSelectedSection(SidebarSection::chat);
    m_store = std::make_unique<KeybindingStore>(*m_defaults);
    m_monitor = std::make_unique<KeyboardMonitor>(*m_state, *m_store);
    m_monitor->start();
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_terminal = new TerminalView(m_window.get());
    m_terminal->setMinimumSize(400, 200);
    m_field = new QLineEdit(m_window.get());
    m_button = new QPushButton(QStringLiteral("Other"), m_window.get());
    layout->addWidget(m_terminal);
    layout->addWidget(m_field);
    layout->addWidget(m_button);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    QVERIFY(m_terminal->startProcess(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kReporter)},
                                     {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("TERM=xterm-256color")})
                .has_value());
    // Waiting for "ready" ensures raw mode is on before any key is sent.
    QTRY_VERIFY_WITH_TIMEOUT(m_terminal->exportText().contains(QStringLiteral("ready")), 10000);
    m_reported = 0;
    m_terminal->setFocus();
    QTRY_VERIFY(m_terminal->hasFocus());
}

void KeyboardMonitorTest::cleanup()
{
    // The monitor goes first, ahead of the window, store and state it works with.
    m_monitor.reset();
    m_window.reset();
    m_store.reset();
    m_state.reset();
}

QString KeyboardMonitorTest::bytesFor(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_terminal, Qt::Key(key), modifiers);
    // A marker after it: whatever the key sent arrives before the marker's byte.
    QTest::keyClick(m_terminal, Qt::Key_Z);
    QStringList fresh;
    const bool arrived = QTest::qWaitFor(
        [&] {
            QStringList lines = m_terminal->exportText().split(u'\n', Qt::SkipEmptyParts);
            // If "ready" is missing, indexOf gives -1 and the slice starts at 0.
            lines = lines.mid(lines.indexOf(QStringLiteral("ready")) + 1);
            fresh = lines.mid(m_reported);
            return fresh.join(u' ').simplified().endsWith(QStringLiteral("7a"));
        },
        10000);
    // The count advances even on a timeout, so the next call starts after these lines.
    m_reported += int(fresh.size());
    if (!arrived)
        return QStringLiteral("<nothing>");
    QString bytes = fresh.join(u' ').simplified();
    // Removing the marker leaves the key's bytes: Alt+B then z reports "1b 62 7a", which becomes
    // "1b 62". A key that sent nothing gives an empty string.
    bytes.chop(2);
    return bytes.trimmed();
}

void KeyboardMonitorTest::terminalKeysArriveByteExact_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("bytes");
    const int ctrl = int(Qt::ControlModifier);
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << "03";
    QTest::newRow("Ctrl+D") << int(Qt::Key_D) << ctrl << "04";
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << ctrl << "17";
    QTest::newRow("Ctrl+K") << int(Qt::Key_K) << ctrl << "0b";
    QTest::newRow("Ctrl+L") << int(Qt::Key_L) << ctrl << "0c";
    QTest::newRow("Ctrl+U") << int(Qt::Key_U) << ctrl << "15";
    QTest::newRow("Ctrl+R") << int(Qt::Key_R) << ctrl << "12";
    // Bound to Save by default, yet the terminal's while it has focus.
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << ctrl << "13";
    QTest::newRow("Alt+B") << int(Qt::Key_B) << int(Qt::AltModifier) << "1b 62";
    // An empty expected value pins no exact bytes; those rows only require equal, non-empty
    // results with and without the monitor.
    QTest::newRow("Shift+Left") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << "";
    QTest::newRow("Ctrl+Backspace") << int(Qt::Key_Backspace) << ctrl << "";
}

void KeyboardMonitorTest::terminalKeysArriveByteExact()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, bytes);
    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
    const QString withMonitor = bytesFor(key, Qt::KeyboardModifiers(modifiers));
    // With the monitor gone, the second press shows what the terminal sends on its own.
    m_monitor.reset();
    const QString without = bytesFor(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(withMonitor, without);
    QVERIFY(!withMonitor.isEmpty());
    if (!bytes.isEmpty())
        QCOMPARE(withMonitor, bytes);
    QCOMPARE(posted.count(), 0); // Ctrl+S did not save
}

void KeyboardMonitorTest::paneChordRunsAndSendsNothing()
{
    ClaudeTerminalSplitViewModel *agents = m_state->getClaudeTerminalSplitVM();
    const qsizetype panes = agents->panes().size();
    // Ctrl+Shift+D adds a pane and only the marker arrives, so the result is empty.
    QCOMPARE(bytesFor(Qt::Key_D, kCtrlShift), QString());
    QCOMPARE(agents->panes().size(), panes + 1);
    // Ctrl+Shift+letter otherwise reaches the program as Ctrl+letter would.
    QCOMPARE(bytesFor(Qt::Key_E, kCtrlShift), QStringLiteral("05"));
}

void KeyboardMonitorTest::userOverrideInTerminalKeysTakesIt()
{
    // Rebinding newPane to Ctrl+W takes that chord from the terminal, which the data table shows
    // otherwise receives 17.
    QVERIFY(m_store->rebind(KeyAction::plain(KeyAction::Kind::newPane), KeyChord::make(QStringLiteral("w"), KeyChord::ctrl)));
    ClaudeTerminalSplitViewModel *agents = m_state->getClaudeTerminalSplitVM();
    const qsizetype panes = agents->panes().size();
    QCOMPARE(bytesFor(Qt::Key_W, Qt::ControlModifier), QString());
    QCOMPARE(agents->panes().size(), panes + 1);
}

void KeyboardMonitorTest::routing_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("ran");
    const int ctrlShift = int(kCtrlShift);
    for (const char *focus : {"terminal", "field", "button"}) {
        // Ctrl+Shift+Right moves the pane focus, but selects a word in a text field.
        QTest::addRow("%s focus next", focus) << focus << int(Qt::Key_Right) << ctrlShift << (focus != QLatin1String("field"));
        // Unguarded pane chords run everywhere.
        QTest::addRow("%s new pane", focus) << focus << int(Qt::Key_D) << ctrlShift << true;
        // Save: this window has nothing to save, so Ctrl+S stays the focused widget's.
        QTest::addRow("%s save", focus) << focus << int(Qt::Key_S) << int(Qt::ControlModifier) << false;
        // Ctrl+Shift+J is bound to nothing, so no focus runs anything.
        QTest::addRow("%s unbound", focus) << focus << int(Qt::Key_J) << ctrlShift << false;
    }
}

void KeyboardMonitorTest::routing()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, ran);
    ClaudeTerminalSplitViewModel *agents = m_state->getClaudeTerminalSplitVM();
    // An extra pane, with focus moved back one, gives focus-next a neighbour to move to.
    agents->addPane();
    agents->focusAdjacentPane(-1);
    QWidget *target = focus == u"terminal" ? static_cast<QWidget *>(m_terminal)
        : focus == u"field"                ? static_cast<QWidget *>(m_field)
                                           : static_cast<QWidget *>(m_button);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    const auto before = std::make_tuple(agents->panes().size(), agents->activePaneId());
    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
    QSignalSpy edited(m_field, &QLineEdit::cursorPositionChanged);
    // Text with the cursor at the start gives Ctrl+Shift+Right a word to select.
    m_field->setText(QStringLiteral("one two"));
    m_field->setCursorPosition(0);
    edited.clear();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Counts as ran if the pane count or active pane changed, or if any notification was posted.
    const bool changed = before != std::make_tuple(agents->panes().size(), agents->activePaneId()) || posted.count() > 0;
    QCOMPARE(changed, ran);
    if (focus == u"field" && key == Qt::Key_Right)
        QVERIFY(m_field->hasSelectedText()); // the field kept its key
}

void KeyboardMonitorTest::menuRoadWorksWithoutStart()
{
    // Once stopped, pane chords no longer run, but the palette, section and fixed chords sent to
    // the button below still do.
    m_monitor->stop();
    m_button->setFocus();
    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
    const qsizetype panes = m_state->getClaudeTerminalSplitVM()->panes().size();
    QTest::keyClick(m_button, Qt::Key_D, kCtrlShift); // a pane chord: not while stopped
    QCOMPARE(m_state->getClaudeTerminalSplitVM()->panes().size(), panes);
    QTest::keyClick(m_button, Qt::Key_K, kCtrlShift);
    QCOMPARE(posted.count(), 1);
    QCOMPARE(posted.first().first().toString(), AppNotifications::showCommandPalette);
    // The US keyboard's Ctrl+Shift+@ is Ctrl+Shift+2: the Sessions section.
    QTest::keyClick(m_button, Qt::Key_At, kCtrlShift);
    QCOMPARE(m_state->selectedSection(), SidebarSection::sessions);
    // A fixed chord after the actions.
    bool fixed = false;
    // Registers a callback for the terminal alias chord on the button; Ctrl+Shift+T then triggers
    // it.
    m_monitor->addFixedChord(KeyAction::terminalAliasChord(), m_button, [&fixed] { fixed = true; });
    QTest::keyClick(m_button, Qt::Key_T, kCtrlShift);
    QVERIFY(fixed);
}

CORVANE_TEST_MAIN(KeyboardMonitorTest)
#include "KeyboardMonitorTest.moc"

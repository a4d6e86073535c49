/*
 * Drives the app end to end for one named journey and reports where it failed. A Journey installs
 * crash-signal and fatal-message handlers and a deadline thread, and all of them print the
 * journey's name and current step from plain global buffers. The expected order is: construct,
 * prepare the fake model API and stub gh, then start(). Name each phase with step(), check
 * stallsWithinLimit() at the end, and let the destructor stop the session and restore the
 * handlers. Between start and stop, widgets are found by accessible name or visible text among
 * shown widgets and are driven with QTest clicks, keys, menus, drags and dialog answers. screen()
 * dumps what is shown for failure messages.
 */
#include "support/Journey.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <unistd.h>

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/Widgets/TerminalView.h"
#include "Services/ClaudeCodeService.h"
#include "Services/GitHubAuth.h"
#include "Services/GitHubService.h"
#include "app/AppSession.h"
#include "app/ContentView.h"
#include "support/AgentCli.h"
#include "support/AgentPane.h"
#include "support/FakeHttpServer.h"
#include "support/FakeMessagesApi.h"
#include "support/StubTool.h"

namespace corvane::test {

namespace {

// What the crash and fatal-message handlers print: kept in plain buffers, since a
// signal handler may read nothing else.
char g_journeyName[128];
// Holds at most 511 bytes of the step name plus the terminator; copyInto cuts longer names.
char g_journeyStep[512];
// Chained from onMessage, so messages still reach whatever handler was installed before the
// journey.
QtMessageHandler g_previousHandler = nullptr;
// Indexed by signal number, but only the entries for kCrashSignals are filled. They are read back
// both by onCrashSignal and by the destructor.
struct sigaction g_previousActions[NSIG];
// Every signal here is routed to onCrashSignal by the constructor and given back its previous
// action by the destructor.
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Copies at most size - 1 bytes of the UTF-8 and always terminates. For example, a 200-byte name
// into the 128-byte name buffer keeps the first 127 bytes. size must be at least 1.
void copyInto(char *buffer, size_t size, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const size_t n = std::min(size - 1, size_t(utf8.size()));
    std::memcpy(buffer, utf8.constData(), n);
    buffer[n] = '\0';
}

// Uses the raw write call rather than stdio so it can run inside a signal handler. It loops over
// partial writes and gives up silently on an error or a zero-byte write.
void writeAll(const char *text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= size_t(n);
    }
}

// Prints, for example: JOURNEY FAILED: open repo: crashed (fatal signal) during step "choosing the
// folder".
void reportWhere(const char *what)
{
    writeAll("\nJOURNEY FAILED: ");
    writeAll(g_journeyName);
    writeAll(": ");
    writeAll(what);
    writeAll(" during step \"");
    writeAll(g_journeyStep);
    writeAll("\"\n");
}

void onCrashSignal(int signalNumber)
{
    // Only SIGABRT is named; every other crash signal gets the same generic wording.
    reportWhere(signalNumber == SIGABRT ? "aborted (SIGABRT)" : "crashed (fatal signal)");
    // The previous handler (Qt Test's own, or the default) reports and ends the process.
    sigaction(signalNumber, &g_previousActions[signalNumber], nullptr);
    // The handler's own signal stays blocked until it returns, so the re-raised signal is
    // delivered to the restored previous action just after this handler ends.
    raise(signalNumber);
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Reported before chaining, because Qt ends the process once a fatal message has been handled.
    if (type == QtFatalMsg) {
        const QByteArray text = "Qt fatal message: " + message.toUtf8();
        reportWhere(text.constData());
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Ends the process when the journey outlives its deadline, naming the step it hung in.
class DeadlineGuard
{
public:
    // The thread waits on the condition variable with a predicate, so spurious wake-ups do not end
    // it early. If the flag is still false after ms milliseconds, it reports and calls _Exit(3),
    // which skips destructors and exit handlers and so does not depend on the stuck GUI thread.
    explicit DeadlineGuard(int ms)
        : m_thread([this, ms] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_finished; })) {
                  reportWhere("hung past the journey's deadline");
                  std::_Exit(3);
              }
          })
    {
    }
    // Setting the flag under the lock before notifying means the waiting thread either sees it or
    // is woken. The join then blocks until the thread has returned.
    ~DeadlineGuard()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    // Declared last on purpose: members are built in declaration order, so the mutex, condition
    // variable and flag exist before the thread starts using them.
    std::thread m_thread;
};

// There is one guard per Journey. It is made at the end of the constructor and reset in the
// destructor, and that reset joins its thread.
std::unique_ptr<DeadlineGuard> g_deadline;

// Where the stub gh finds its answers and logs its calls.
QString ghAnswers()
{
    // The stub script writes calls.log here and reads its NAME.out answer files from here.
    return QDir::homePath() + QStringLiteral("/.cache/journey-gh");
}

QString stripMnemonic(QString text)
{
    // Removes each '&' that is not followed by another '&'. "&Open" becomes "Open", and "&&Save"
    // becomes "&Save".
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text;
}

// Buttons give their text without mnemonics and labels give their raw text. An empty line edit
// gives its placeholder. Any other widget gives an empty string, so it can only be matched by
// accessible name.
QString visibleTextOf(const QWidget *w)
{
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        return stripMnemonic(button->text());
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    return {};
}

bool isShown(const QWidget *w)
{
    // Requires both the widget and its top-level window to report visible.
    return w->isVisible() && w->window()->isVisible();
}

} // namespace

// The name is copied first so that any report from the handlers installed next already names the
// journey.
Journey::Journey(const QString &name) : m_name(name)
{
    copyInto(g_journeyName, sizeof g_journeyName, name);
    step(QStringLiteral("setting up"));
    g_previousHandler = qInstallMessageHandler(onMessage);
    // The action has no flags and an empty mask, so the handler stays installed and only its own
    // signal is blocked while it runs.
    for (int signalNumber : kCrashSignals) {
        struct sigaction action = {};
        action.sa_handler = onCrashSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, &g_previousActions[signalNumber]);
    }
    // The deadline covers the Journey's whole life, up to the reset in the destructor.
    g_deadline = std::make_unique<DeadlineGuard>(kDeadlineMs);
}

// Undoes the constructor in reverse. The session is stopped while the handlers can still report.
// Then the watchdog stops, the deadline thread is joined, and the signal actions and message
// handler are restored.
Journey::~Journey()
{
    step(QStringLiteral("ending the application"));
    stop();
    if (m_watchdogRunning)
        m_watchdog.stop();
    g_deadline.reset();
    for (int signalNumber : kCrashSignals)
        sigaction(signalNumber, &g_previousActions[signalNumber], nullptr);
    qInstallMessageHandler(g_previousHandler);
}

// An empty result means the agent can run; any other text says why it cannot.
QString Journey::prepareAgent(const QStringList &folders)
{
    if (!AgentCli::executable())
        return QStringLiteral("the agent CLI is not installed in tests/agent-cli");
    // Read once before the app starts: every launch then sees the same PATH.
    QtConcurrent::run([] { return ClaudeCodeService::loginShellPATH(); }).waitForFinished();
    // The API is made first because routeTo needs its base URL. m_api keeps that server alive for
    // the Journey's whole life.
    m_api = std::make_unique<FakeMessagesApi>();
    AgentCli::routeTo(m_api->baseUrl());
    if (!AgentCli::prepareHome(folders))
        return QStringLiteral("the agent's home could not be prepared");
    return {};
}

// Mirrors the stub's tr -c 'A-Za-z0-9' '_'. For example, "pr list --json number" is stored as
// pr_list___json_number.out. The answers folder is made by signInThroughStubGh, so call this after
// it, or the open fails and nothing is written.
void Journey::answerGh(const QString &arguments, const QByteArray &output)
{
    QString name = arguments;
    for (QChar &c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            c = u'_';
    QFile file(ghAnswers() + u'/' + name + QStringLiteral(".out"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(output);
}

// Each line is one call's arguments as the stub logged them with "$*". Blank lines are dropped,
// and a missing log gives an empty list.
QStringList Journey::ghCalls() const
{
    QFile log(ghAnswers() + QStringLiteral("/calls.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Puts a shell-script gh first on PATH and sends GitHub API calls to a local server. An empty
// result means the app is signed in as login, or was not yet known as signed out; any other text
// says what failed.
QString Journey::signInThroughStubGh(const QString &login)
{
    // Where the app looks for tools whatever the login shell's PATH says.
    const QString bin = QDir::homePath() + QStringLiteral("/.local/bin");
    QDir().mkpath(ghAnswers());
    // Answers are files named after their arguments, letters and digits kept, the rest '_'.
    writeScript(bin + QStringLiteral("/gh"),
                "#!/bin/sh\n"
                "printf '%s\\n' \"$*\" >> '" + ghAnswers().toUtf8() + "/calls.log'\n"
                "[ \"$1 $2\" = \"auth token\" ] && { echo gho_journey; exit 0; }\n"
                "answer='" + ghAnswers().toUtf8() + "/'\"$(printf '%s' \"$*\" | tr -c 'A-Za-z0-9' '_')\".out\n"
                "[ -f \"$answer\" ] || exit 2\n"
                "cat \"$answer\"\n");
    // gh runs in a login shell, whose PATH the system profile sets afresh: the user's own
    // profile puts their tools first, as the stock one does for ~/.local/bin.
    QFile profile(QDir::homePath() + QStringLiteral("/.profile"));
    // An existing profile is left as it is; close() on a file that was never opened does nothing.
    if (!profile.exists() && profile.open(QIODevice::WriteOnly))
        profile.write("[ -d \"$HOME/.local/bin\" ] && PATH=\"$HOME/.local/bin:$PATH\"\n");
    profile.close();
    // This process's own PATH also gets the folder first, for lookups that do not go through the
    // login shell.
    qputenv("PATH", (bin + u':' + qEnvironmentVariable("PATH")).toUtf8());
    // Both caches are cleared so the new PATH and the stub's fixed token are looked up afresh.
    ClaudeCodeService::invalidatePathCaches();
    GitHubAuth::forgetGhTokenForTesting();
    // The token goes to no host but this one.
    m_github = std::make_unique<FakeHttpServer>();
    // GET /user answers with the given login and id 1. For example, "tester" gives
    // {"login":"tester","id":1}.
    m_github->on("GET", QStringLiteral("/user"),
                 FakeHttpServer::reply(200, QStringLiteral(R"({"login":"%1","id":1})").arg(login).toUtf8()));
    GitHubService::setApiBaseUrl(m_github->baseUrl());
    if (!QFileInfo(bin + QStringLiteral("/gh")).isExecutable())
        return QStringLiteral("the stub gh could not be written");
    // A session started earlier in this process already knows the user as signed out; a new
    // process would ask again.
    GitHubAuth &auth = GitHubAuth::shared();
    // Only a session already settled as signed out needs a refresh; one not yet known will ask on
    // its own.
    if (auth.isKnown() && !auth.isSignedIn()) {
        auth.refresh();
        if (!QTest::qWaitFor([&auth] { return auth.isSignedIn(); }, 20000))
            return QStringLiteral("the sign-in through gh was not noticed");
    }
    return {};
}

bool Journey::start()
{
    // What came before counts (the test's own set-up does not); start-up itself may be slow.
    // Modal dialogs run their own loops: the watchdog's timer ticks there too.
    if (m_watchdogRunning)
        foldStalls();
    // The watchdog is started only once; later starts go on measuring with the same timer.
    if (!m_watchdogRunning) {
        m_watchdogRunning = true;
        m_watchdog.start();
    }
    // Kept so the step name in force before start() comes back once start-up is done.
    const QString before = m_step;
    step(QStringLiteral("start-up"));
    AppSession::configureApplication();
    m_session = std::make_unique<AppSession>();
    m_session->show();
    // Waits up to 20 s. The result is returned, but the rest of start-up runs either way.
    const bool shown = QTest::qWaitForWindowExposed(&m_session->window(), 20000);
    // The windowless platforms' own folder chooser loads its icons and file types the first time
    // one opens, past the stall limit on a loaded machine; a desktop's chooser is another
    // process. Loaded with start-up, so the app's own stalls are what the journeys measure.
    if (!m_chooserWarmed) {
        m_chooserWarmed = true;
        // The chooser is built and configured but never shown; it is destroyed at the end of this
        // block.
        QFileDialog warm(&m_session->window());
        warm.setOption(QFileDialog::DontUseNativeDialog, false);
        warm.setFileMode(QFileDialog::Directory);
        warm.setDirectory(QDir::homePath());
    }
    // What start-up posted runs before the stalls are counted.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Resetting after the posted work has run keeps start-up's own gaps out of the stall count.
    m_watchdog.reset();
    // With no earlier step, or with "start-up", the step becomes "after start-up"; otherwise the
    // earlier name is restored.
    step(before.isEmpty() || before == QLatin1String("start-up") ? QStringLiteral("after start-up") : before);
    return shown;
}

// Does nothing without a session. Stalls are folded before quitting, and the watchdog is reset
// after the teardown, so the quit's gaps never count.
void Journey::stop()
{
    if (!m_session)
        return;
    foldStalls();
    const QString before = m_step;
    step(QStringLiteral("quitting"));
    // Destroying the session closes its window; the deletions it posts are flushed just below.
    m_session.reset();
    // Deferred deletions of the closed window's parts. The quit work is not counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_watchdog.reset();
    step(before);
}

// Sends SIGTERM to this very process and gives the window 10 s to hide. stop() then runs either
// way, and the result says whether the window hid.
bool Journey::quitWithSigterm()
{
    if (!m_session)
        return false;
    ::kill(::getpid(), SIGTERM);
    const bool closed = waitFor([this] { return !m_session->window().isVisible(); }, 10000);
    stop();
    return closed;
}

ContentView &Journey::window() const
{
    // Valid only between start() and stop(); before or after that the session is gone.
    return m_session->window();
}

// The name goes to three places: the watchdog, which tags gaps with it; m_step, for failure texts;
// and the C buffer, for the signal and deadline reports.
void Journey::step(const QString &name)
{
    m_watchdog.setStep(name);
    m_step = name;
    copyInto(g_journeyStep, sizeof g_journeyStep, name);
}

// Keeps the largest gap over every watchdog run. A reset loses the watchdog's own record, so this
// is called before each reset.
void Journey::foldStalls()
{
    m_watchdog.setStep(m_step);
    if (m_watchdog.longestGapMs() > m_worstMs) {
        m_worstMs = m_watchdog.longestGapMs();
        m_worstStep = m_watchdog.longestGapStep();
    }
}

// why is filled even when the result is true. The comparison is strict, so a stall exactly at
// kStallLimitMs fails.
bool Journey::stallsWithinLimit(QString *why)
{
    foldStalls();
    if (why)
        *why = QStringLiteral("%1: the GUI thread stalled %2 ms (limit %3 ms) during step \"%4\"")
                   .arg(m_name)
                   .arg(m_worstMs)
                   .arg(kStallLimitMs)
                   .arg(m_worstStep);
    return m_worstMs < kStallLimitMs;
}

QString Journey::failure(const QString &what) const
{
    QString shown = screen();
    // The screen dump is cut to 4000 characters plus an ellipsis to keep failure messages
    // readable.
    if (shown.size() > 4000)
        shown = shown.left(4000) + QStringLiteral("…");
    return QStringLiteral("%1: failed during step \"%2\": %3\nThe screen shows:\n%4").arg(m_name, m_step, what, shown);
}

bool Journey::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    // qWaitFor processes events between checks, so timers, dialogs and the app keep running while
    // waiting.
    return QTest::qWaitFor(condition, timeoutMs);
}

// Lists each shown top-level widget, then its shown descendants in findChildren order. With a
// root, only that subtree is listed, and nothing at all if the root itself is hidden.
QList<QWidget *> Journey::candidates(QWidget *root) const
{
    QList<QWidget *> out;
    const auto add = [&out](QWidget *top) {
        if (!isShown(top))
            return;
        out.append(top);
        for (QWidget *w : top->findChildren<QWidget *>())
            if (isShown(w))
                out.append(w);
    };
    if (root) {
        add(root);
        return out;
    }
    for (QWidget *top : QApplication::topLevelWidgets())
        add(top);
    return out;
}

// Matches are exact. Accessible-name matches come first, then text matches; the else-if keeps any
// widget from appearing twice.
QList<QWidget *> Journey::findAll(const QString &name, QWidget *root) const
{
    QList<QWidget *> byName;
    QList<QWidget *> byText;
    for (QWidget *w : candidates(root)) {
        if (w->accessibleName() == name)
            byName.append(w);
        else if (visibleTextOf(w) == name)
            byText.append(w);
    }
    return byName + byText;
}

QWidget *Journey::find(const QString &name, QWidget *root) const
{
    const QList<QWidget *> all = findAll(name, root);
    // Because of that order, an accessible-name match wins over a visible-text match.
    return all.isEmpty() ? nullptr : all.first();
}

QAbstractButton *Journey::sidebarEntry(const QString &title) const
{
    for (QWidget *w : candidates(nullptr)) {
        const QString name = w->accessibleName();
        // The class is tested by its name string. A title matches either exactly or as the start
        // of "title, …", so "Repositories" matches "Repositories, 3 items".
        if (w->inherits("corvane::SidebarEntry") && (name == title || name.startsWith(title + QStringLiteral(", "))))
            return qobject_cast<QAbstractButton *>(w);
    }
    return nullptr;
}

bool Journey::openSection(const QString &title)
{
    QAbstractButton *entry = nullptr;
    // entry is assigned inside the predicate, so it holds the entry found on the last successful
    // check.
    if (!waitFor([&] { return (entry = sidebarEntry(title)) != nullptr; }, 10000))
        return false;
    click(entry);
    QCoreApplication::processEvents();
    return true;
}

bool Journey::openRepository(const QString &section, const QString &path)
{
    if (!openSection(section))
        return false;
    QAbstractButton *open = nullptr;
    if (!waitFor([&] { return (open = find<QAbstractButton>(QStringLiteral("Open Repository"))) != nullptr; }, 15000))
        return false;
    // Armed before the click: the click opens a modal dialog whose own event loop runs inside
    // click(), and the poll timer answers it from within that loop.
    whenDialog([path](QWidget *dialog) { choosePath(dialog, path); });
    click(open);
    // Succeeds only if a modal dialog was seen and answered within the time.
    return waitFor([this] { return dialogAnswered(); }, 10000);
}

QList<QWidget *> Journey::findByPrefix(const QString &prefix, QWidget *root) const
{
    QList<QWidget *> out;
    // Matches by accessible name only; visible text is not considered.
    for (QWidget *w : candidates(root))
        if (w->accessibleName().startsWith(prefix))
            out.append(w);
    return out;
}

// Reads column 0 of the top-level rows only. A null view or model gives an empty list.
QStringList Journey::rowsOf(const QAbstractItemView *list, int role)
{
    QStringList rows;
    if (!list || !list->model())
        return rows;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        rows << list->model()->index(row, 0).data(role).toString();
    return rows;
}

// Substring match on visible text, accessible names and the titles of shown windows.
bool Journey::shows(const QString &text) const
{
    for (QWidget *w : candidates(nullptr)) {
        if (visibleTextOf(w).contains(text) || w->accessibleName().contains(text))
            return true;
        if (w->isWindow() && w->windowTitle().contains(text))
            return true;
    }
    return false;
}

QStringList Journey::toasts() const
{
    QStringList out;
    // Lists the visible, named direct children of every shown overlay; their accessible names are
    // the toasts' texts.
    for (QWidget *w : candidates(nullptr))
        if (w->inherits("corvane::ToastOverlay"))
            for (QWidget *card : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (card->isVisible() && !card->accessibleName().isEmpty())
                    out.append(card->accessibleName());
    return out;
}

QList<TerminalView *> Journey::terminals() const
{
    return visible<TerminalView>();
}

QString Journey::terminalText() const
{
    QStringList texts;
    for (TerminalView *view : terminals())
        texts.append(view->exportText());
    // Joins the views in candidates() order, separated by a newline.
    return texts.join(u'\n');
}

std::optional<QString> Journey::agentInput(const TerminalView *terminal)
{
    return AgentPane::promptInput(terminal->exportText());
}

// The trust question is answered with Down then Return, at most once every 2 s, and answering
// counts as not ready yet. The predicate is true once promptInput gives an empty string; no prompt
// at all gives nullopt, which differs from an empty QString.
bool Journey::waitForAgentPrompt(TerminalView *terminal, int timeoutMs)
{
    QPointer<TerminalView> view = terminal;
    // The agent may not read keys yet when its question first shows: asked again, answered again.
    QElapsedTimer sinceAnswer;
    return waitFor(
        [&] {
            // QPointer turns false if the view is deleted while waiting, so the wait simply runs
            // out.
            if (!view)
                return false;
            const QString text = view->exportText();
            if (text.contains(QStringLiteral("Yes, I trust this folder")) &&
                (!sinceAnswer.isValid() || sinceAnswer.elapsed() > 2000)) {
                sinceAnswer.start();
                view->setFocus(Qt::MouseFocusReason);
                QTest::keyClick(view, Qt::Key_Down);
                QTest::keyClick(view, Qt::Key_Return);
                return false;
            }
            return AgentPane::promptInput(text) == QString();
        },
        timeoutMs);
}

void Journey::click(QWidget *widget, Qt::MouseButton button)
{
    QTest::mouseClick(widget, button, Qt::NoModifier, widget->rect().center());
}

void Journey::click(QWidget *widget, QPoint pos)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pos);
}

void Journey::doubleClick(QWidget *widget)
{
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

void Journey::contextClick(QWidget *widget, QPoint pos)
{
    // QPoint(0, 0) counts as null, so it also means the centre.
    if (pos.isNull())
        pos = widget->rect().center();
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, pos);
    // QTest hands the click to the widget directly, past the window that turns it into a request.
    QContextMenuEvent request(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &request);
}

bool Journey::chooseMenuItem(const QString &text)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *menu = qobject_cast<QMenu *>(top);
        if (!menu || !menu->isVisible())
            continue;
        for (QAction *action : menu->actions()) {
            if (!action->isVisible() || !action->isEnabled() || stripMnemonic(action->text()) != text)
                continue;
            const QPoint at = menu->actionGeometry(action).center();
            // Hovering first makes the action the menu's active one before the click lands on it.
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
            return true;
        }
    }
    return false;
}

bool Journey::openMenuBarMenu(const QString &title)
{
    // Menu titles are matched without mnemonics; the first visible match in any shown menu bar is
    // clicked.
    for (QMenuBar *bar : visible<QMenuBar>()) {
        for (QAction *action : bar->actions()) {
            if (!action->isVisible() || stripMnemonic(action->text()) != title)
                continue;
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(action).center());
            return true;
        }
    }
    return false;
}

void Journey::type(QWidget *widget, const QString &text)
{
    widget->setFocus(Qt::MouseFocusReason);
    // QTest has no key for a line feed: a new line is the Return key, as a person types it.
    const QStringList lines = text.split(QLatin1Char('\n'));
    // "a\nb" gives the keys a, Return, b; "\n" alone gives a single Return.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(widget, Qt::Key_Return);
        if (!lines.at(i).isEmpty())
            QTest::keyClicks(widget, lines.at(i));
    }
}

void Journey::press(const QKeySequence &chord)
{
    QWidget *target = QApplication::focusWidget();
    // Falls back to the session window, or to the active window when no session is running.
    if (!target)
        target = m_session ? static_cast<QWidget *>(&m_session->window()) : QApplication::activeWindow();
    if (!target || chord.isEmpty())
        return;
    // Only the first key combination of the sequence is sent.
    const QKeyCombination combination = chord[0];
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
}

// Returns true only when the whole path was played, the button was released, and the drag then
// ended without needing Escape; otherwise m_dragProblem says which case occurred.
bool Journey::drag(QWidget *source, const QList<QPoint> &globalPoints, int timeoutMs)
{
    QWidget *target = source->window();
    const QPoint start = source->rect().center();
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, start);
    struct Script
    {
        qsizetype next = 0;
        bool released = false;
        bool ended = false;
        bool timedOut = false;
        QElapsedTimer sinceRelease;
    };
    // Shared with the timer's slot, which can outlive this call until its next tick sees ended.
    auto script = std::make_shared<Script>();
    auto *timer = new QTimer(qApp);
    timer->setInterval(60);
    QPointer<QWidget> window = target;
    // Each 60 ms tick advances one step. With three points, ticks 1 to 3 move, tick 4 releases,
    // and a later tick presses Escape once timeoutMs has passed since the release.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, script, globalPoints, window, timeoutMs] {
        if (script->ended || !window) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        // The drag's own filter takes every mouse event, whatever widget it is sent to.
        if (script->next < globalPoints.size()) {
            QTest::mouseMove(window, window->mapFromGlobal(globalPoints.at(script->next++)));
        } else if (!script->released) {
            script->released = true;
            script->sinceRelease.start();
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, window->mapFromGlobal(globalPoints.last()));
        } else if (script->sinceRelease.elapsed() > timeoutMs && !script->timedOut) {
            script->timedOut = true;
            QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
            QTest::keyClick(focus, Qt::Key_Escape);
        }
    });
    timer->start();
    // Past the drag distance: the drag starts and its loop runs until the release.
    QTest::mouseMove(source, start + QPoint(QApplication::startDragDistance() + 6, 0));
    // Makes the timer stop and delete itself on its next tick.
    script->ended = true;
    m_dragProblem.clear();
    if (!script->released) {
        // next still 0 means no tick ran during the move, so no drag loop ever ran.
        m_dragProblem = script->next == 0 ? QStringLiteral("the drag never started")
                                          : QStringLiteral("the drag ended before its release");
        // The drag never started, or ended early: let the button go.
        if (window)
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier,
                                window->mapFromGlobal(globalPoints.isEmpty() ? QPoint() : globalPoints.last()));
        return false;
    }
    if (script->timedOut)
        m_dragProblem = QStringLiteral("the drag did not end when the button was released (Escape ended it)");
    return !script->timedOut;
}

// Polls every 20 ms for a visible active modal widget and answers the first one it finds, once.
// The flag is cleared first so an earlier answer does not count. After timeoutMs without a dialog,
// it gives up silently.
void Journey::whenDialog(const std::function<void(QWidget *dialog)> &answer, int timeoutMs)
{
    m_dialogAnswered = false;
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    // On the heap so the slot can own a copy of the pointer; the slot frees it when polling ends.
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, clock, answer, timeoutMs] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (dialog && dialog->isVisible()) {
            poll->stop();
            m_dialogAnswered = true;
            answer(dialog);
        } else if (clock->elapsed() < timeoutMs) {
            return;
        }
        poll->stop();
        delete clock;
        poll->deleteLater();
    });
    poll->start();
}

void Journey::choosePath(QWidget *dialog, const QString &path)
{
    // Takes the last visible, editable line edit that belongs to the dialog's own window. Without
    // one, the dialog is closed unanswered.
    QLineEdit *field = nullptr;
    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
        if (edit->isVisible() && !edit->isReadOnly() && edit->window() == dialog)
            field = edit;
    if (!field) {
        dialog->close();
        return;
    }
    field->setFocus();
    // Pasted, as one edit: typed key by key, the chooser's completion selects the matches of each
    // prefix in its list while the folder still loads, and that selection rewrites the field.
    field->selectAll();
    field->insert(path);
    // Tries Choose, then Open, then Save; Return in the field is used only if none of these
    // buttons is there.
    for (const QString &text : {QStringLiteral("Choose"), QStringLiteral("Open"), QStringLiteral("Save")})
        if (pressButton(dialog, text))
            return;
    QTest::keyClick(field, Qt::Key_Return);
}

bool Journey::pressButton(QWidget *dialog, const QString &text)
{
    // The first visible, enabled button whose text without mnemonics, or whose accessible name,
    // equals text is clicked.
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->isEnabled() &&
            (stripMnemonic(button->text()) == text || button->accessibleName() == text)) {
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
            return true;
        }
    return false;
}

bool Journey::unskipped(const QString &key)
{
    // A comma-separated list; for example, CORVANE_JOURNEYS_UNSKIP=drag,gh unskips those two keys,
    // and "all" unskips every key.
    const QStringList keys = qEnvironmentVariable("CORVANE_JOURNEYS_UNSKIP").split(u',', Qt::SkipEmptyParts);
    return keys.contains(QStringLiteral("all")) || keys.contains(key);
}

QString Journey::screen() const
{
    QStringList lines;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!isShown(top))
            continue;
        // Each shown window gets a header line and then one line of its shown, non-empty entries,
        // each listed once.
        lines << QStringLiteral("window \"%1\" (%2)").arg(top->windowTitle(), QLatin1String(top->metaObject()->className()));
        QStringList seen;
        for (QWidget *w : top->findChildren<QWidget *>()) {
            if (!isShown(w))
                continue;
            const QString name = w->accessibleName();
            const QString text = visibleTextOf(w).left(80);
            if (name.isEmpty() && text.isEmpty())
                continue;
            // Name "Save" with text "Save" gives "Save", an empty name with text "OK" gives "OK",
            // and name "Close tab" with text "x" gives "Close tab | x".
            const QString entry = name == text || text.isEmpty() ? name : name.isEmpty() ? text : name + QStringLiteral(" | ") + text;
            if (!seen.contains(entry))
                seen << entry;
        }
        lines << QStringLiteral("  ") + seen.join(QStringLiteral("; "));
    }
    if (!toasts().isEmpty())
        lines << QStringLiteral("toasts: ") + toasts().join(QStringLiteral("; "));
    for (TerminalView *view : terminals()) {
        QStringList rows = view->exportText().split(u'\n');
        // Trailing blank rows are dropped so the twelve rows shown are the last ones with content.
        while (!rows.isEmpty() && rows.last().trimmed().isEmpty())
            rows.removeLast();
        lines << QStringLiteral("terminal, last lines:");
        for (const QString &row : rows.mid(std::max<qsizetype>(0, rows.size() - 12)))
            lines << QStringLiteral("  | ") + row;
    }
    return lines.join(u'\n');
}

} // namespace corvane::test

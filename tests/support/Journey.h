#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include "support/StallWatchdog.h"

namespace corvane {
class AppSession;
class ContentView;
class TerminalView;
} // namespace corvane

namespace corvane::test {

class FakeHttpServer;
class FakeMessagesApi;

// One user journey through the whole application, started as the program starts it
// (AppSession) and driven only as a user could: widgets are found by their accessible
// name or visible text, input goes through QTest events, and what is checked is what
// a user reads. Every step is named: a stall of the GUI thread, a failed wait, a crash
// or a Qt fatal message is reported with the step it happened in. The whole journey
// runs against a deadline, so a hang ends the process with the step it hung in.
//
//     Journey j("firstStart");
//     j.start();
//     j.step("open the repository");
//     JOURNEY_TRY(j, j.find(u"Open…"_s), 10000);
//
class Journey
{
public:
    // Longest a GUI-thread stall may be outside start-up. The journeys run beside the rest of
    // the suite on a fully loaded machine, where a scheduler gap alone can pass 250 ms; the
    // freezes they exist to catch last seconds.
    static constexpr qint64 kStallLimitMs = 500;
    // The whole journey ends by then, hung or not.
    static constexpr int kDeadlineMs = 58000;

    explicit Journey(const QString &name);
    ~Journey();
    Journey(const Journey &) = delete;
    Journey &operator=(const Journey &) = delete;

    // Routes every agent to a fake model API, prepares the agent's home (trusting
    // `folders`) and links the real agent CLI where the app looks for it. Empty
    // when all is set, else what failed.
    QString prepareAgent(const QStringList &folders);
    FakeMessagesApi &api() const { return *m_api; }

    // Signs the user in the way the gh tool's users are: a stub gh first on PATH prints a token,
    // and GitHub's API is a local server that knows `login`. Before start(). Empty when all is
    // set, else what failed.
    QString signInThroughStubGh(const QString &login = QStringLiteral("octo"));
    // What the stub gh prints, and that it succeeds, when called with exactly `arguments`
    // (joined by spaces); any other call but the token's fails.
    void answerGh(const QString &arguments, const QByteArray &output);
    // Every call the stub gh has had, one line of arguments each, oldest first.
    QStringList ghCalls() const;
    FakeHttpServer &github() const { return *m_github; }

    // Starts the application as the program does and waits until its window shows;
    // stalls while it starts are not counted.
    bool start();
    // Ends it as the program ends (the quit work runs).
    void stop();
    // Sends this process SIGTERM, waits until the window has closed, then ends the session.
    bool quitWithSigterm();
    bool isRunning() const { return m_session != nullptr; }
    AppSession &session() const { return *m_session; }
    ContentView &window() const;

    void step(const QString &name);
    QString currentStep() const { return m_step; }
    // Says where the journey broke, with what the screen shows.
    QString failure(const QString &what) const;
    // Whether no GUI-thread stall outside start-up reached the limit; `why` names it.
    bool stallsWithinLimit(QString *why);

    // Waits until `condition` holds, at most `timeoutMs`.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000);

    // Visible widgets, in all top-level windows, whose accessible name is `name` or whose
    // visible text (button, label, line edit placeholder) is `name`.
    QList<QWidget *> findAll(const QString &name, QWidget *root = nullptr) const;
    QWidget *find(const QString &name, QWidget *root = nullptr) const;
    template<class T>
    T *find(const QString &name, QWidget *root = nullptr) const
    {
        for (QWidget *w : findAll(name, root))
            if (auto *t = qobject_cast<T *>(w))
                return t;
        return nullptr;
    }
    // The sidebar's entry for a section ("Agents", "Terminal", "Changes", "Settings" …); its
    // accessible name may add a badge after a comma.
    QAbstractButton *sidebarEntry(const QString &title) const;
    // Waits for the sidebar entry and clicks it.
    bool openSection(const QString &title);
    // Opens the section, presses its "Open Repository" and picks the folder in the chooser;
    // false (with the failure recorded by the caller) when a step did not happen.
    bool openRepository(const QString &section, const QString &path);
    // Visible widgets whose accessible name starts with `prefix`.
    QList<QWidget *> findByPrefix(const QString &prefix, QWidget *root = nullptr) const;
    // Visible widgets of a type, under root or in every window.
    template<class T>
    QList<T *> visible(QWidget *root = nullptr) const
    {
        QList<T *> out;
        for (QWidget *w : candidates(root))
            if (auto *t = qobject_cast<T *>(w))
                out.append(t);
        return out;
    }
    // What a list or table shows, row by row (the first column, in `role`).
    static QStringList rowsOf(const QAbstractItemView *list, int role = Qt::DisplayRole);
    // Whether any visible label, button or window title shows text containing `text`.
    bool shows(const QString &text) const;
    // The titles of the toasts now shown.
    QStringList toasts() const;
    // The text of every visible terminal view (its screen and scroll-back), joined.
    QString terminalText() const;
    QList<TerminalView *> terminals() const;

    // Waits until the agent in `terminal` shows its empty input box, answering its question
    // whether to trust a folder it has not seen with yes, as a user would.
    bool waitForAgentPrompt(TerminalView *terminal, int timeoutMs = 45000);
    // What the agent's input box in `terminal` holds; none while it shows no box.
    static std::optional<QString> agentInput(const TerminalView *terminal);

    void click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton);
    // Clicks `widget` at `pos`.
    void click(QWidget *widget, QPoint pos);
    void doubleClick(QWidget *widget);
    // Right-clicks `widget` at `pos` (its centre when null): the press and release, then the
    // context-menu request the window system sends with them.
    void contextClick(QWidget *widget, QPoint pos = {});
    // Clicks the item `text` of the menu now open; false when no open menu has it.
    bool chooseMenuItem(const QString &text);
    // Clicks `title` in the window's menu bar, which opens that menu; false when it has none.
    bool openMenuBarMenu(const QString &title);
    // Types into the widget (it takes focus first).
    void type(QWidget *widget, const QString &text);
    // Presses a chord on the focused widget (the window when none has focus).
    void press(const QKeySequence &chord);

    // Drags `source` with the left button through `globalPoints`, releasing at the last one.
    // The drag runs its own event loop, so the moves come from a timer. False when the drag
    // has not ended within `timeoutMs` of the release (Escape is then pressed to end it).
    bool drag(QWidget *source, const QList<QPoint> &globalPoints, int timeoutMs = 5000);
    // Why the last drag failed.
    QString dragProblem() const { return m_dragProblem; }

    // Answers the next modal dialog to open within `timeoutMs` with `answer`, called once
    // while the dialog runs its own event loop. Arm it before the click that opens it.
    void whenDialog(const std::function<void(QWidget *dialog)> &answer, int timeoutMs = 10000);
    // Whether an armed answer has run.
    bool dialogAnswered() const { return m_dialogAnswered; }
    // Chooses `path` in a folder or file chooser: pastes it and presses its accept button.
    static void choosePath(QWidget *dialog, const QString &path);
    // Presses the button of `dialog` whose text is `text`.
    static bool pressButton(QWidget *dialog, const QString &text);

    // Whether CORVANE_JOURNEYS_UNSKIP asks to run the steps marked with `key`.
    static bool unskipped(const QString &key);

    // A description of what the screen shows (windows, visible named controls, labels).
    QString screen() const;

private:
    QList<QWidget *> candidates(QWidget *root) const;
    void foldStalls();

    QString m_name;
    QString m_step;
    std::unique_ptr<FakeMessagesApi> m_api;
    std::unique_ptr<FakeHttpServer> m_github;
    std::unique_ptr<AppSession> m_session;
    StallWatchdog m_watchdog;
    qint64 m_worstMs = 0;
    QString m_worstStep;
    bool m_dialogAnswered = false;
    bool m_watchdogRunning = false;
    bool m_chooserWarmed = false;
    QString m_dragProblem;
};

} // namespace corvane::test

// Waits for a condition within the journey's current step; fails the test with the step otherwise.
#define JOURNEY_TRY(journey, expr, timeoutMs)                                                                \
    do {                                                                                                     \
        if (!(journey).waitFor([&] { return bool(expr); }, timeoutMs))                                       \
            QFAIL(qPrintable((journey).failure(QStringLiteral(#expr))));                                     \
    } while (false)

#define JOURNEY_VERIFY(journey, expr)                                                                        \
    do {                                                                                                     \
        if (!(expr))                                                                                         \
            QFAIL(qPrintable((journey).failure(QStringLiteral(#expr))));                                     \
    } while (false)

// Finds a visible widget by accessible name or text, waiting for it to appear.
#define JOURNEY_FIND(journey, var, Type, name)                                                               \
    Type *var = nullptr;                                                                                     \
    JOURNEY_TRY(journey, (var = (journey).find<Type>(name)), 15000)

// The journey's closing check: no GUI-thread stall reached the limit outside start-up.
#define JOURNEY_CHECK_STALLS(journey)                                                                        \
    do {                                                                                                     \
        QString journeyStallWhy;                                                                             \
        if (!(journey).stallsWithinLimit(&journeyStallWhy))                                                  \
            QFAIL(qPrintable(journeyStallWhy));                                                              \
    } while (false)

// Marks a step that fails on a known fault whose fix is on another branch: the journey skips
// there, naming the fault. CORVANE_JOURNEYS_UNSKIP ("all", or keys separated by commas) runs
// the step anyway, to see whether the fix has landed or that the journey catches the fault.
#define JOURNEY_WAITS_FOR_FIX(key, fault)                                                                    \
    do {                                                                                                     \
        if (!corvane::test::Journey::unskipped(QStringLiteral(key)))                                         \
            QSKIP("waits for the fix of " fault);                                                            \
    } while (false)

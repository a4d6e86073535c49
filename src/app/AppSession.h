#pragma once

#include <memory>

#include <QObject>

namespace corvane {

class AppState;
class ContentView;
class KeybindingStore;
class UnixSignalWatcher;

// The running application as the entry point builds it: the application state loaded from
// disk, the settings window, the key bindings, the main window, and SIGTERM / SIGINT handled
// as closing the window. The program's main and the user-journey tests both start the
// application through it, so the tests drive the very objects a user meets.
class AppSession : public QObject
{
    Q_OBJECT
public:
    // Names the application (its folders follow from them); once, after the QApplication exists.
    static void configureApplication();

    AppSession();
    // Runs the quit work (also run when the application is about to quit; it is safe twice).
    ~AppSession() override;

    AppState &appState() const { return *m_appState; }
    KeybindingStore &keybindings() const { return *m_keybindings; }
    ContentView &window() const { return *m_window; }

    // Shows the main window and queues its first-show task.
    void show();

private:
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<KeybindingStore> m_keybindings;
    std::unique_ptr<ContentView> m_window;
    std::unique_ptr<UnixSignalWatcher> m_signalWatcher;
};

} // namespace corvane

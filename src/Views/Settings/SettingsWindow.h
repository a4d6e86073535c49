#pragma once

#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

namespace corvane {

class AppState;
class KeybindingStore;
class SettingsView;

// The one settings window of the process, reused: its content (the settings view and its
// panes) is made each time it opens and dropped when it closes. Fixed 500 × 480, not zoomed.
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 480;

    // Made by the application entry, with what the content is made with; before it, open()
    // only stores the tab.
    static void install(AppState &appState, KeybindingStore &keybindings);
    static void uninstall();
    static SettingsWindow *instance();

    // The settings link: stores the tab (when given) under "settingsTab", then shows the
    // window, raises and activates it.
    static void open(std::optional<QString> tab);

    // The content while the window shows.
    SettingsView *view() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    SettingsWindow(AppState &appState, KeybindingStore &keybindings);

    AppState &m_appState;
    KeybindingStore &m_keybindings;
    QPointer<SettingsView> m_view;
};

} // namespace corvane

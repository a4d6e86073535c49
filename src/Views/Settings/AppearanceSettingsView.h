#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QToolButton;

namespace corvane {

class AppState;
class KeybindingStore;

// The Appearance tab: the colour theme ("selectedTheme", announced with "themeChanged") and the
// interface zoom of the application state.
class AppearanceSettingsView : public QWidget
{
    Q_OBJECT
public:
    AppearanceSettingsView(AppState &appState, const KeybindingStore &keybindings, QWidget *parent = nullptr);

    // "Interface zoom: 125%": the zoom in per cent, rounded half away from zero.
    static QString zoomLabel(double zoom);

private:
    void showStoredTheme();
    void chooseTheme(int index);
    void showZoom();

    AppState &m_appState;
    QComboBox *m_themes = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QToolButton *m_zoomOut = nullptr;
    QToolButton *m_zoomIn = nullptr;
};

} // namespace corvane

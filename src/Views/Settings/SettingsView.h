#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include "Models/AppTheme.h"

class QAbstractButton;
class QButtonGroup;
class QStackedWidget;

namespace corvane {

class AppState;
class KeybindingStore;

// The settings window's content: seven tabs in a fixed order, each showing the pane its
// factory makes. The tab on show is the setting "settingsTab" (choosing a tab stores it; a
// change made elsewhere switches the tab); the colours follow "selectedTheme".
class SettingsView : public QWidget
{
    Q_OBJECT
public:
    struct Tab
    {
        QString value;
        QString title;
        QString icon;
    };
    using PaneFactory = std::function<QWidget *(QWidget *parent)>;

    static inline const QString tabKey = QStringLiteral("settingsTab");
    static inline const QString themeKey = QStringLiteral("selectedTheme");

    static const QList<Tab> &tabs();
    // The application entry registers each pane before the window first opens; a tab without
    // one shows its title only. Registering again replaces the factory.
    static void registerPane(const QString &value, PaneFactory factory);
    static void unregisterPane(const QString &value);

    SettingsView(AppState &appState, KeybindingStore &keybindings, QWidget *parent = nullptr);

    AppState &appState() const { return m_appState; }
    KeybindingStore &keybindings() const { return m_keybindings; }
    // AppTheme::find of the stored "selectedTheme".
    static AppTheme theme();

    // The value of the tab whose pane shows; empty while "settingsTab" names no tab.
    QString selectedTab() const;
    QWidget *pane(const QString &value) const { return m_panes.value(value); }
    QWidget *visiblePane() const;
    QAbstractButton *tabButton(const QString &value) const;

private:
    void followTab();
    void applyTheme();

    AppState &m_appState;
    KeybindingStore &m_keybindings;
    QButtonGroup *m_buttons = nullptr;
    QStackedWidget *m_stack = nullptr;
    QHash<QString, QWidget *> m_panes;
};

} // namespace corvane

#pragma once

#include <QWidget>

#include "Models/InstalledPlugin.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace corvane {

class AppState;

// The plug-ins the default agent has installed, grouped by marketplace, each with a button that
// shows its folder in the file manager. Read-only; loads when shown and on "Refresh".
class PluginsView : public QWidget
{
    Q_OBJECT
public:
    explicit PluginsView(AppState &appState, QWidget *parent = nullptr);

    void reload();
    const QList<InstalledPlugin> &plugins() const { return m_plugins; }
    // Marketplaces in plain string order (none first), each with its plug-ins in list order.
    static QList<std::pair<QString, QList<InstalledPlugin>>> grouped(const QList<InstalledPlugin> &plugins);

Q_SIGNALS:
    void reloaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void apply(const QList<InstalledPlugin> &plugins);

    AppState &m_appState;
    QList<InstalledPlugin> m_plugins;
    quint64 m_generation = 0;
    QLabel *m_count = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_listBox = nullptr;
    QVBoxLayout *m_list = nullptr;
};

} // namespace corvane

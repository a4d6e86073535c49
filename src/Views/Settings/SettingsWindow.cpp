#include "Views/Settings/SettingsWindow.h"

#include <QHideEvent>
#include <QVBoxLayout>

#include "Platform/UserDefaults.h"
#include "Views/Settings/SettingsView.h"

namespace corvane {

namespace {

QPointer<SettingsWindow> &installed()
{
    static QPointer<SettingsWindow> window;
    return window;
}

} // namespace

SettingsWindow::SettingsWindow(AppState &appState, KeybindingStore &keybindings)
    : QWidget(nullptr, Qt::Window), m_appState(appState), m_keybindings(keybindings)
{
    setObjectName(QStringLiteral("settingsWindow"));
    setAccessibleName(QStringLiteral("Settings"));
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(kWidth, kHeight);
    // Closing the main window quits even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void SettingsWindow::install(AppState &appState, KeybindingStore &keybindings)
{
    uninstall();
    installed() = new SettingsWindow(appState, keybindings);
}

void SettingsWindow::uninstall()
{
    delete installed().data();
}

SettingsWindow *SettingsWindow::instance()
{
    return installed().data();
}

void SettingsWindow::open(std::optional<QString> tab)
{
    if (tab)
        UserDefaults::standard().setValue(SettingsView::tabKey, *tab);
    SettingsWindow *window = instance();
    if (!window) {
        qWarning("The settings window is not installed.");
        return;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

SettingsView *SettingsWindow::view() const
{
    return m_view.data();
}

void SettingsWindow::showEvent(QShowEvent *event)
{
    if (!m_view) {
        m_view = new SettingsView(m_appState, m_keybindings, this);
        layout()->addWidget(m_view);
        // Children made while the window shows are not shown with it.
        m_view->show();
    }
    QWidget::showEvent(event);
}

void SettingsWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Minimising hides spontaneously: the panes stay.
    if (event->spontaneous())
        return;
    // The panes live while the window shows; hiding them first runs their disappear work.
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
        m_view = nullptr;
    }
}

} // namespace corvane

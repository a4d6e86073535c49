#pragma once

#include <QMainWindow>

namespace corvane {

class AppState;
class ToastOverlay;

// The main window: its detail area under the toast overlay, drawn in the current
// theme and following the interface zoom.
class ContentView : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{1400, 900};
    static constexpr QSize kMinimumSize{1000, 600};

    explicit ContentView(AppState &appState, QWidget *parent = nullptr);

    AppState &appState() const { return m_appState; }
    QWidget *detailArea() const { return m_detailArea; }
    ToastOverlay *toastOverlay() const { return m_toastOverlay; }

private:
    void applyTheme();

    AppState &m_appState;
    QWidget *m_detailArea = nullptr;
    ToastOverlay *m_toastOverlay = nullptr;
};

} // namespace corvane

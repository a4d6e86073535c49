#pragma once

#include <QObject>
#include <QPointer>

class QLabel;
class QWidget;

namespace corvane {

class AppState;
class FeedbackView;
class FeedbackViewModel;
class MainMenus;
class ReleaseNotesView;
class UpdaterService;
struct UpdateCheckOutcome;

// The main window's side of feedback and updates: it keeps the one feedback model and the one
// updater, answers "showFeedback" and "showReleaseNotes" with their sheets, wires "Check for
// Updates..." and the sidebar's update badge, and shows what a check the user asked for found.
class FeedbackCoordinator : public QObject
{
    Q_OBJECT
public:
    FeedbackCoordinator(QWidget &window, AppState &appState, MainMenus &menus, QLabel *versionLabel);

    FeedbackViewModel &feedbackModel() const { return *m_model; }
    UpdaterService &updater() const { return *m_updater; }
    FeedbackView *feedbackSheet() const;
    ReleaseNotesView *releaseNotesSheet() const;
    QWidget *updateResultDialog() const;

private:
    void showFeedback(const QVariant &object);
    void showReleaseNotes();
    void showUpdateOutcome(const UpdateCheckOutcome &outcome);

    QWidget &m_window;
    AppState &m_appState;
    FeedbackViewModel *m_model = nullptr;
    UpdaterService *m_updater = nullptr;
    QPointer<QWidget> m_feedbackSheet;
    QPointer<QWidget> m_releaseNotesSheet;
    QPointer<QWidget> m_updateResult;
};

} // namespace corvane

#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include "Models/AppTheme.h"

namespace corvane {

class TerminalWorkspacesModel;

// The one application object: what the whole window shares. Created once by
// the application entry and kept for the life of the process; main thread only.
class AppState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double zoomLevel READ zoomLevel WRITE setZoomLevel NOTIFY zoomLevelChanged)
    Q_PROPERTY(
        corvane::AppTheme currentTheme READ currentTheme WRITE setCurrentTheme NOTIFY currentThemeChanged)
    Q_PROPERTY(QString currentRepoPath READ currentRepoPath WRITE setCurrentRepoPath NOTIFY currentRepoPathChanged)

public:
    static inline const QString themeKey = QStringLiteral("selectedTheme");

    // Sets the plain defaults only; the application entry then calls
    // loadSavedState(). Tests construct the object without restoring anything.
    explicit AppState(QObject *parent = nullptr);

    // Restores the saved choices from the standard user defaults.
    void loadSavedState();

    // Interface zoom. Every write is saved under "uiZoomLevel" (even an unchanged
    // value) except while the saved factor is being restored.
    double zoomLevel() const { return m_zoomLevel; }
    void setZoomLevel(double zoomLevel);
    bool isLoadingZoomLevel() const { return m_isLoadingZoomLevel; }
    void zoomIn();
    void zoomOut();
    void resetZoom();

    // Colour theme. Assigning stores nothing; setTheme() also saves the choice.
    const AppTheme &currentTheme() const { return m_currentTheme; }
    void setCurrentTheme(const AppTheme &theme);
    void setTheme(const AppTheme &theme);

    // The main window's reaction to the "themeChanged" notification: a text
    // object is resolved to a built-in theme, set and saved. Returns false (and
    // changes nothing) for any other object.
    bool applyThemeChangedNotification(const QVariant &object);

    // The connected repository's folder; empty when none is open.
    QString currentRepoPath() const { return m_currentRepoPath; }
    void setCurrentRepoPath(const QString &path);

    // The Terminal section's shell workspaces, made on first use and kept for
    // the life of the process; none before the first call.
    TerminalWorkspacesModel *terminalWorkspacesModel() const { return m_terminalWorkspacesModel; }
    TerminalWorkspacesModel *getTerminalWorkspacesModel();

Q_SIGNALS:
    void zoomLevelChanged(double zoomLevel);
    void currentThemeChanged(const corvane::AppTheme &theme);
    void currentRepoPathChanged(const QString &path);
    void terminalWorkspacesModelChanged();

private:
    void restoreTheme();
    void restoreZoomLevel();

    bool m_isLoadingZoomLevel = false;
    double m_zoomLevel = 1.0;
    AppTheme m_currentTheme = AppTheme::nord();
    QString m_currentRepoPath;
    TerminalWorkspacesModel *m_terminalWorkspacesModel = nullptr;
};

} // namespace corvane

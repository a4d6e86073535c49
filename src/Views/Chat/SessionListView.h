#pragma once

#include <functional>

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include "Models/ClaudeNativeSession.h"

class QLabel;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace corvane {

class AppState;

// The Sessions section: the default agent's sessions of the connected
// repository, newest first and at most 60. A row resumes its session in a new
// agent pane; its context menu deletes the transcript.
class SessionListView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLimit = 60;
    enum class State
    {
        noRepo,
        loading,
        empty,
        list
    };

    // Opens a session in a new agent pane: (repository folder, session id).
    using ResumeHandler = std::function<void(const QString &, const QString &)>;

    SessionListView(AppState &appState, ResumeHandler resume, QWidget *parent = nullptr);

    const QList<ClaudeNativeSession> &sessions() const { return m_sessions; }
    bool isLoading() const { return m_isLoading; }
    State state() const;
    QLabel *countLabel() const { return m_count; }
    QToolButton *refreshButton() const { return m_refresh; }
    QList<QAbstractButton *> rows() const;

    void reload();
    void resume(const ClaudeNativeSession &session);
    void deleteSession(const QString &id);

    // The last path component of the repository, or "repo".
    static QString repoName(const QString &repoPath);
    static QString sizeText(qint64 bytes);
    static QString relativeDate(const QDateTime &date, const QDateTime &now);

Q_SIGNALS:
    void sessionsChanged();

private:
    void applySessions(const QList<ClaudeNativeSession> &sessions);
    void rebuildRows();
    void refreshState();
    void restyle();

    AppState &m_appState;
    ResumeHandler m_resume;
    QList<ClaudeNativeSession> m_sessions;
    bool m_isLoading = false;
    quint64 m_generation = 0; // only the newest load is applied

    QWidget *m_header = nullptr;
    QLabel *m_headerIcon = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_refresh = nullptr;
    QLabel *m_count = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_noRepo = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_listHost = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<QAbstractButton *> m_rows;
};

} // namespace corvane

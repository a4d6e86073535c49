#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

namespace corvane {

struct AppTheme;
class LoginShellSession;

// The bottom panel's shell tabs. Starts with one tab. Main thread only.
class TerminalTabsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUuid activeTabID READ activeTabID NOTIFY activeTabIDChanged)
public:
    explicit TerminalTabsModel(QObject *parent = nullptr);
    // Releases the sessions without terminating them.
    ~TerminalTabsModel() override;

    const QList<QUuid> &tabs() const { return m_tabs; }
    QUuid activeTabID() const { return m_activeTabID; }
    const QHash<QUuid, QString> &titles() const { return m_titles; }
    const QHash<QUuid, int> &restartTokens() const { return m_restartTokens; }
    // The chip title of a tab: its title, "zsh" when it has none.
    QString title(const QUuid &tab) const;

    // Called when a shell's exit closed the last tab (set by the panel).
    std::function<void()> onPanelShouldClose;

    LoginShellSession *session(const QUuid &tab, const AppTheme &theme, double zoom, const QString &activeRepo);
    LoginShellSession *cachedSession(const QUuid &tab) const { return m_sessions.value(tab); }

    void addTab();
    // True when no tab is left (the panel should close).
    bool close(const QUuid &tab);
    void restartActive();
    void focus(const QUuid &tab);

Q_SIGNALS:
    void tabsChanged();
    void activeTabIDChanged();
    void titlesChanged();
    void restartTokensChanged();

private:
    void setActiveTabID(const QUuid &id);
    void setTitle(const QUuid &tab, const QString &title);
    void dropSessionAndTitle(const QUuid &tab);

    QList<QUuid> m_tabs;
    QUuid m_activeTabID;
    QHash<QUuid, QString> m_titles;
    QHash<QUuid, int> m_restartTokens;
    QHash<QUuid, LoginShellSession *> m_sessions;
};

} // namespace corvane

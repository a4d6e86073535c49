/*
 * Keeps an ordered list of tab ids, the active id, per-tab titles and restart counters, and
 * creates at most one cached LoginShellSession per tab on demand. session() is the only place
 * sessions are made, and it wires each session's title reports into setTitle and its exit into
 * close, which can call onPanelShouldClose. close and restartActive both go through
 * dropSessionAndTitle, which terminates the tab's session and schedules its deletion.
 * restartActive then bumps the tab's restart token so a view can ask for a fresh session. Setters
 * compare before emitting, so signals fire only on real changes.
 */
#include "ViewModels/TerminalTabsModel.h"

#include "Services/TerminalStartDirectory.h"
#include "ViewModels/LoginShellSession.h"

namespace corvane {

TerminalTabsModel::TerminalTabsModel(QObject *parent) : QObject(parent)
{
    // The model starts with one tab that is already active, so m_tabs is empty only after close
    // removes its last tab.
    m_activeTabID = QUuid::createUuid();
    m_tabs.append(m_activeTabID);
}

TerminalTabsModel::~TerminalTabsModel()
{
    qDeleteAll(m_sessions);
}

QString TerminalTabsModel::title(const QUuid &tab) const
{
    return m_titles.value(tab, QStringLiteral("zsh"));
}

LoginShellSession *TerminalTabsModel::session(const QUuid &tab, const AppTheme &theme, double zoom,
                                              const QString &activeRepo)
{
    // A cached session is returned as it is; theme, zoom and activeRepo only matter on the first
    // call for a tab.
    if (LoginShellSession *existing = m_sessions.value(tab))
        return existing;
    LoginShellSession *created =
        LoginShellSession::create(tab, TerminalStartDirectory::path(activeRepo), theme, zoom);
    // Nothing is cached on failure, so the next call for this tab tries again.
    if (!created)
        return nullptr;
    created->connectOwner(
        this, [this, tab](const QString &title) { setTitle(tab, title); },
        [this, tab, created] {
            // A replaced shell's late exit must not close the restarted tab.
            if (m_sessions.value(tab) == created && close(tab) && onPanelShouldClose)
                onPanelShouldClose();
        });
    m_sessions.insert(tab, created);
    return created;
}

void TerminalTabsModel::addTab()
{
    const QUuid tab = QUuid::createUuid();
    m_tabs.append(tab);
    Q_EMIT tabsChanged();
    setActiveTabID(tab);
}

bool TerminalTabsModel::close(const QUuid &tab)
{
    dropSessionAndTitle(tab);
    // tabsChanged is emitted only when the id was really in the list.
    if (m_tabs.removeAll(tab) > 0)
        Q_EMIT tabsChanged();
    // With no tab left, the active id still names the closed tab; the caller decides whether the
    // panel closes.
    if (m_tabs.isEmpty())
        return true;
    if (tab == m_activeTabID) {
        // The last tab in the list becomes active, not the closed tab's neighbour: with A, B, C
        // and B active, closing B activates C.
        setActiveTabID(m_tabs.back());
        if (LoginShellSession *next = m_sessions.value(m_activeTabID))
            next->focus();
    }
    return false;
}

void TerminalTabsModel::restartActive()
{
    const QUuid tab = m_activeTabID;
    dropSessionAndTitle(tab);
    // An unknown tab counts from 0, so its first restart sets its token to 1.
    m_restartTokens[tab] = m_restartTokens.value(tab, 0) + 1;
    Q_EMIT restartTokensChanged();
}

void TerminalTabsModel::focus(const QUuid &tab)
{
    setActiveTabID(tab);
    if (LoginShellSession *target = m_sessions.value(tab))
        target->focus();
}

void TerminalTabsModel::setActiveTabID(const QUuid &id)
{
    if (id == m_activeTabID)
        return;
    m_activeTabID = id;
    Q_EMIT activeTabIDChanged();
}

void TerminalTabsModel::setTitle(const QUuid &tab, const QString &title)
{
    // The contains check is needed because value() gives an empty string for a missing tab, which
    // would otherwise swallow an empty first title.
    if (m_titles.contains(tab) && m_titles.value(tab) == title)
        return;
    m_titles.insert(tab, title);
    Q_EMIT titlesChanged();
}

void TerminalTabsModel::dropSessionAndTitle(const QUuid &tab)
{
    // take() removes the session before terminate, so its exit callback finds another session (or
    // none) under the tab and does not close it.
    if (LoginShellSession *old = m_sessions.take(tab)) {
        old->terminate();
        old->deleteLater();
    }
    if (m_titles.remove(tab))
        Q_EMIT titlesChanged();
}

} // namespace corvane

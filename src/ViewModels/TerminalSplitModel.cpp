/*
 * Manages one terminal workspace as a tree of panes, each leaf identified by a UUID. Structural
 * changes go through setRoot() and focus changes through setActiveLeafID(); both emit only on a
 * real change. activeTitle follows the focused leaf's entry in the title map. Shells are created
 * lazily by session() and cached per leaf. Closing or restarting a leaf terminates its shell
 * first, and a shell's close callback acts only while it is still the leaf's cached shell.
 */
#include "ViewModels/TerminalSplitModel.h"

#include "Services/TerminalStartDirectory.h"
#include "ViewModels/LoginShellSession.h"

namespace corvane {

namespace {
const QString kDefaultTitle = QStringLiteral("zsh");
}

TerminalSplitModel::TerminalSplitModel(QObject *parent) : QObject(parent)
{
    // The model starts with a single pane, which has focus.
    m_root = TerminalNode::makeLeaf(QUuid::createUuid());
    m_activeLeafID = m_root.id;
}

TerminalSplitModel::~TerminalSplitModel()
{
    qDeleteAll(m_sessions);
}

LoginShellSession *TerminalSplitModel::session(const QUuid &leafId, const AppTheme &theme, double zoom,
                                               const QString &activeRepo)
{
    if (LoginShellSession *existing = m_sessions.value(leafId))
        return existing;
    LoginShellSession *created =
        LoginShellSession::create(leafId, TerminalStartDirectory::path(activeRepo), theme, zoom);
    // A failed creation is not cached, so the next call tries again.
    if (!created)
        return nullptr;
    // Titles from the shell go to setTitle(). A close request is ignored once the leaf holds a
    // newer shell, e.g. after restart().
    created->connectOwner(
        this, [this, leafId](const QString &title) { setTitle(leafId, title); },
        [this, leafId, created] {
            // Only the leaf's current shell may close it.
            if (m_sessions.value(leafId) == created)
                close(leafId);
        });
    m_sessions.insert(leafId, created);
    return created;
}

void TerminalSplitModel::splitFocused(SplitAxis axis)
{
    const QUuid newLeaf = QUuid::createUuid();
    // The new leaf is placed beside the focused one along the axis and takes focus.
    setRoot(TerminalNode::inserting(TerminalNode::makeLeaf(newLeaf), m_activeLeafID, axis, m_root));
    setActiveLeafID(newLeaf);
}

void TerminalSplitModel::close(const QUuid &leafId)
{
    // The shell goes first, then the leaf's title and restart token.
    dropSession(leafId);
    removeTitle(leafId);
    if (m_restartTokens.remove(leafId))
        Q_EMIT restartTokensChanged();

    // When removal leaves no tree, a fresh leaf replaces it, so the workspace always keeps at
    // least one pane.
    if (auto rest = TerminalNode::removing(leafId, m_root))
        setRoot(std::move(*rest));
    else
        setRoot(TerminalNode::makeLeaf(QUuid::createUuid()));

    // Focus moves to the first leaf only when the focused leaf was removed.
    if (!m_root.leafIDs().contains(m_activeLeafID)) {
        setActiveLeafID(m_root.firstLeafID());
        if (LoginShellSession *next = m_sessions.value(m_activeLeafID))
            next->focus();
    }
}

void TerminalSplitModel::focus(const QUuid &leafId)
{
    setActiveLeafID(leafId);
    if (LoginShellSession *target = m_sessions.value(leafId))
        target->focus();
}

void TerminalSplitModel::focusAdjacentLeaf(int step)
{
    const QList<QUuid> leaves = m_root.leafIDs();
    const qsizetype i = leaves.indexOf(m_activeLeafID);
    if (i < 0)
        return;
    // Focus is clamped and does not wrap: with three leaves and the third focused, a step of +1
    // stays put and -1 moves to the second.
    const qsizetype t = std::clamp<qsizetype>(i + step, 0, leaves.size() - 1);
    if (leaves[t] == m_activeLeafID)
        return;
    focus(leaves[t]);
}

void TerminalSplitModel::restart(const QUuid &leafId)
{
    dropSession(leafId);
    removeTitle(leafId);
    // The token counts restarts, starting at 1. With the shell dropped, the next session() call
    // for the leaf creates a new one.
    m_restartTokens[leafId] = m_restartTokens.value(leafId, 0) + 1;
    Q_EMIT restartTokensChanged();
}

QList<double> TerminalSplitModel::fractions(const QUuid &splitID, int count) const
{
    const QList<double> stored = m_weights.value(splitID);
    // Stored weights are used only when their count matches. Otherwise the shares are equal, e.g.
    // a count of 4 gives 0.25 each.
    if (count > 0 && stored.size() == count)
        return stored;
    if (count <= 0)
        return {};
    return QList<double>(count, 1.0 / count);
}

void TerminalSplitModel::adjustFraction(const QUuid &splitID, int dividerIndex, double delta, int count)
{
    QList<double> w = fractions(splitID, count);
    // A divider sits between entries i and i+1, so valid indices run from 0 to count-2.
    if (dividerIndex < 0 || dividerIndex + 1 >= w.size())
        return;
    const double a = w[dividerIndex] + delta;
    const double b = w[dividerIndex + 1] - delta;
    // Both neighbours must stay at or above kMinimumFraction. For example, [0.5, 0.5] with a delta
    // of 0.45 gives 0.95 and 0.05, so the move is refused. The total is unchanged either way.
    if (a < kMinimumFraction || b < kMinimumFraction)
        return;
    w[dividerIndex] = a;
    w[dividerIndex + 1] = b;
    m_weights.insert(splitID, w);
    Q_EMIT weightsChanged();
}

QString TerminalSplitModel::activeTitle() const
{
    // The default shell title is shown until the shell reports its own.
    return m_titles.value(m_activeLeafID, kDefaultTitle);
}

void TerminalSplitModel::terminateAll()
{
    // The map is emptied before terminating, so any close callback fired by a shell finds no match
    // and leaves the tree as it is.
    const auto sessions = m_sessions;
    m_sessions.clear();
    for (LoginShellSession *s : sessions) {
        s->terminate();
        s->deleteLater();
    }
}

void TerminalSplitModel::setRoot(TerminalNode root)
{
    if (root == m_root)
        return;
    m_root = std::move(root);
    Q_EMIT rootChanged();
}

void TerminalSplitModel::setActiveLeafID(const QUuid &id)
{
    if (id == m_activeLeafID)
        return;
    // The old title is taken before switching, so activeTitleChanged fires only when the visible
    // title differs; switching between two untitled leaves is silent.
    const QString oldTitle = activeTitle();
    m_activeLeafID = id;
    Q_EMIT activeLeafIDChanged();
    if (activeTitle() != oldTitle)
        Q_EMIT activeTitleChanged();
}

void TerminalSplitModel::setTitle(const QUuid &leafId, const QString &title)
{
    // The contains check lets an empty title be stored for a leaf that has none yet.
    if (m_titles.contains(leafId) && m_titles.value(leafId) == title)
        return;
    const QString oldActive = activeTitle();
    m_titles.insert(leafId, title);
    Q_EMIT titlesChanged();
    if (activeTitle() != oldActive)
        Q_EMIT activeTitleChanged();
}

void TerminalSplitModel::removeTitle(const QUuid &leafId)
{
    if (!m_titles.contains(leafId))
        return;
    const QString oldActive = activeTitle();
    m_titles.remove(leafId);
    Q_EMIT titlesChanged();
    if (activeTitle() != oldActive)
        Q_EMIT activeTitleChanged();
}

void TerminalSplitModel::dropSession(const QUuid &leafId)
{
    // The shell is taken out of the map before terminating, so its close callback no longer
    // matches. Deletion is deferred with deleteLater.
    if (LoginShellSession *old = m_sessions.take(leafId)) {
        old->terminate();
        old->deleteLater();
    }
}

} // namespace corvane

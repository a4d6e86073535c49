#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include "Models/TerminalNode.h"

namespace corvane {

struct AppTheme;
class LoginShellSession;

// One shell workspace of the Terminal section: the pane tree, the focused
// pane, pane titles, restart tokens, divider weights and each pane's shell.
// Main thread only.
class TerminalSplitModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUuid activeLeafID READ activeLeafID NOTIFY activeLeafIDChanged)
    Q_PROPERTY(QString activeTitle READ activeTitle NOTIFY activeTitleChanged)
    Q_PROPERTY(bool canClose READ canClose NOTIFY rootChanged)
public:
    static constexpr double kMinimumFraction = 0.08;

    explicit TerminalSplitModel(QObject *parent = nullptr);
    // Releases the cached sessions without terminating them.
    ~TerminalSplitModel() override;

    const TerminalNode &root() const { return m_root; }
    QUuid activeLeafID() const { return m_activeLeafID; }
    const QHash<QUuid, QString> &titles() const { return m_titles; }
    const QHash<QUuid, int> &restartTokens() const { return m_restartTokens; }
    const QHash<QUuid, QList<double>> &weights() const { return m_weights; }

    // The leaf's shell: cached, or created (not started) in the folder chosen now.
    LoginShellSession *session(const QUuid &leafId, const AppTheme &theme, double zoom, const QString &activeRepo);
    // The cached shell of a leaf, if any.
    LoginShellSession *cachedSession(const QUuid &leafId) const { return m_sessions.value(leafId); }

    void splitFocused(SplitAxis axis);
    void close(const QUuid &leafId);
    void focus(const QUuid &leafId);
    void focusAdjacentLeaf(int step);
    void restart(const QUuid &leafId);

    QList<double> fractions(const QUuid &splitID, int count) const;
    void adjustFraction(const QUuid &splitID, int dividerIndex, double delta, int count);

    QString activeTitle() const;
    bool canClose() const { return m_root.leafIDs().size() > 1; }

    // Terminates every cached shell and empties the cache.
    void terminateAll();

Q_SIGNALS:
    void rootChanged();
    void activeLeafIDChanged();
    void titlesChanged();
    void restartTokensChanged();
    void weightsChanged();
    void activeTitleChanged();

private:
    void setRoot(TerminalNode root);
    void setActiveLeafID(const QUuid &id);
    void setTitle(const QUuid &leafId, const QString &title);
    void removeTitle(const QUuid &leafId);
    void dropSession(const QUuid &leafId);

    TerminalNode m_root;
    QUuid m_activeLeafID;
    QHash<QUuid, QString> m_titles;
    QHash<QUuid, int> m_restartTokens;
    QHash<QUuid, QList<double>> m_weights;
    QHash<QUuid, LoginShellSession *> m_sessions;
};

} // namespace corvane

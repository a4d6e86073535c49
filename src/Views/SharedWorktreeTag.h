#pragma once

#include <QFrame>
#include <QPointer>

#include "ViewModels/ClaudeTerminalSplitViewModel.h"

class QLabel;
class QToolButton;
class QVariantAnimation;

namespace corvane {

struct AppTheme;

// A small rounded label over the bottom-right corner of a pane's terminal: other panes work in
// the same folder. It names the first, counts the rest, lists them all in its tooltip, and can be
// dismissed until the set of peer names changes. Main thread.
class SharedWorktreeTag : public QFrame
{
    Q_OBJECT
public:
    using Peer = ClaudeTerminalSplitViewModel::SharedWorktreePeer;

    static constexpr int kPadding = 6;     // from the terminal's edges
    static constexpr int kSlide = 28;      // how far a dismissed tag moves out to the right
    static constexpr int kDurationMs = 300;

    explicit SharedWorktreeTag(QWidget *parent);

    // Lays itself over the bottom-right corner of `target`, a sibling, and follows it.
    void setAnchor(QWidget *target);

    static QString label(const QList<Peer> &peers);
    static QString tooltip(const QList<Peer> &peers);
    // The dismissal key: the peers' pane names, sorted, joined by "|".
    static QString peerKey(const QList<Peer> &peers);

    // Shows the peers (none hides the tag); a dismissal holds while the peer key stays the same.
    void setPeers(const QList<Peer> &peers, const AppTheme &theme);
    bool isDismissed() const { return !m_dismissedKey.isEmpty() && m_dismissedKey == m_key; }
    void place();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void dismiss();
    void animateTo(double target);

    QPointer<QWidget> m_anchor;
    QToolButton *m_dismissButton = nullptr;
    QLabel *m_label = nullptr;
    QVariantAnimation *m_animation = nullptr;
    QColor m_material;
    QString m_key;
    QString m_dismissedKey;
    double m_gone = 0; // 0 shown, 1 dismissed (faded out and moved right)
};

} // namespace corvane

#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QLabel;

namespace corvane {

class AppState;
class ClaudeTerminalSplitViewModel;

// The agents' queued permission requests over the main window's content: the oldest as a card
// at the bottom centre with Deny, Always allow and Allow Once, up to two blank cards peeking
// out behind it and a badge counting the rest. It keeps no state of its own: every change of
// the broker's queue redraws it, and each button answers through the broker.
class ApprovalHUD : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPeekStep = 8;
    static constexpr int kMaxPeek = 2;
    static constexpr int kMaxWidth = 580;
    static constexpr int kPadding = 16;
    static constexpr int kDefaultPeekHeight = 72;

    ApprovalHUD(AppState &appState, QWidget *parent);

    // Depths of the peek cards, deepest first: k … 1 with k = min(kMaxPeek, extra).
    static QList<int> peekDepths(int extra);
    // The pane's name and repository folder, "Agent", or the id's first 8 characters.
    static QString agentLabel(const ClaudeTerminalSplitViewModel *model, const QString &agentId);
    // The summary box's limit for an overlay area of the given height: height − 200 in [120, 560].
    static int maxSummaryHeight(int availableHeight);

    // Where the peek cards are drawn, deepest first (in this widget's coordinates).
    QList<QRect> peekRects() const { return m_peekRects; }
    QWidget *frontCard() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class Card;

    void sync();
    void relayout();

    AppState &m_appState;
    QPointer<Card> m_card;
    quint64 m_cardKey = 0;
    QLabel *m_badge = nullptr;
    int m_extra = 0;
    QList<QRect> m_peekRects;
};

} // namespace corvane

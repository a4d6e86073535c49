#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "Models/AppTheme.h"
#include "ViewModels/ToastManager.h"

namespace corvane {

// Draws the toast queue as a column of cards in the top-right corner of its
// parent, laid over the whole content, and turns clicks into the queue's
// operations. It holds no toast state: each card is an entry of activeToasts, in
// the same order. Only the cards take the pointer; with no toast shown the
// overlay is hidden and every click reaches the content below.
class ToastOverlay : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCardWidth = 380;
    static constexpr int kSpacing = 8;
    static constexpr int kPadding = 16;
    static constexpr double kCornerRadius = 18;

    ToastOverlay(const AppTheme &theme, ToastManager &toastManager, QWidget *parent);
    ~ToastOverlay() override;

    const AppTheme &theme() const { return m_theme; }
    void setTheme(const AppTheme &theme);
    ToastManager &toastManager() const { return m_toastManager; }

    // The cards of the shown toasts, top to bottom (cards on their way out excluded).
    QList<QWidget *> cards() const;
    QWidget *cardFor(const QUuid &id) const;
    // True while a card arrives, moves or leaves.
    bool isAnimating() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Card;
    class ShadowLayer;
    friend class Card;
    friend class ShadowLayer;

    void sync();
    void startLeaving(Card *card);
    void placeCards();
    void updateMaskAndVisibility();
    int restingX() const;

    AppTheme m_theme;
    ToastManager &m_toastManager;
    QList<Card *> m_cards;   // in queue order
    QList<Card *> m_leaving; // sliding out, deleted when done
    QPointer<ShadowLayer> m_shadowLayer;
};

} // namespace corvane

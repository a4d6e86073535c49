#pragma once

#include <QWidget>

namespace corvane {

class AnimationPlayer;

// A one-shot celebration layer: the "confetti" animation played once over the
// whole parent, letting every click through. It does not remove itself: the
// view that shows it decides when to take it away.
class ConfettiOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit ConfettiOverlay(QWidget *parent);

    AnimationPlayer *player() const { return m_player; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AnimationPlayer *m_player;
};

} // namespace corvane

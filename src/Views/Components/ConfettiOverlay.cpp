/*
 * Stretches a mouse-transparent layer over its parent widget and plays the "confetti" animation on
 * it once. An event filter on the parent keeps the layer's size in step with the parent, and the
 * layer's own resize sizes the player to fill it.
 */
#include "Views/Components/ConfettiOverlay.h"

#include <QEvent>

#include "Platform/Widgets/AnimationPlayer.h"

namespace corvane {

ConfettiOverlay::ConfettiOverlay(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("confettiOverlay"));
    // Clicks pass through to the widgets below while the animation plays over them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_player = new AnimationPlayer(QStringLiteral("confetti"), AnimationPlayer::LoopMode::playOnce, this);
    m_player->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a parent the overlay gets no initial geometry and does not follow any resize.
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    // Puts the overlay above the sibling widgets created before it, so the animation covers them.
    raise();
    m_player->play();
}

bool ConfettiOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ConfettiOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_player->setGeometry(rect());
}

} // namespace corvane

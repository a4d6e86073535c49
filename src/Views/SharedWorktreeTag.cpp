/*
 * Draws a small rounded tag over the bottom-right corner of a sibling widget, listing other panes
 * that work in the same folder. setPeers sets the text, tooltip and colours, and shows or hides
 * the tag. Dismissal records the current peer key and animates m_gone from 0 to 1. Each animation
 * step fades the opacity effect and moves the tag right through place, which also runs whenever
 * the anchor moves or resizes, through the event filter. A new peer key after a dismissal animates
 * m_gone back to 0.
 */
#include "Views/SharedWorktreeTag.h"

#include <algorithm>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVariantAnimation>

#include "Models/AppTheme.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/TerminalChrome.h"

namespace corvane {

SharedWorktreeTag::SharedWorktreeTag(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("sharedWorktreeTag"));
    setAccessibleName(tr("Same folder"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    row->setSpacing(4);
    m_dismissButton = TerminalChrome::iconButton(QStringLiteral("xmark"), tr("Dismiss this warning"),
                                                 QStringLiteral("sharedWorktreeDismiss"), this);
    connect(m_dismissButton, &QToolButton::clicked, this, &SharedWorktreeTag::dismiss);
    row->addWidget(m_dismissButton);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("sharedWorktreeLabel"));
    m_label->setFont(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::medium));
    m_label->setWordWrap(false);
    row->addWidget(m_label);
    // The opacity effect is what each animation step adjusts; the cast in the valueChanged lambda
    // relies on it being the only graphics effect set.
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kDurationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // m_gone drives both the fade (opacity 1 - m_gone) and the rightward slide in place(), so the
    // two always stay in step.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_gone = value.toDouble();
        static_cast<QGraphicsOpacityEffect *>(graphicsEffect())->setOpacity(1 - m_gone);
        place();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Hiding happens only at the end of a dismissal; an animation back to 0 leaves the tag
        // visible.
        if (m_gone >= 1)
            hide();
    });
    // The tag starts hidden until setPeers gives it peers.
    hide();
}

void SharedWorktreeTag::setAnchor(QWidget *target)
{
    if (target == m_anchor)
        return;
    // The filter moves from the old anchor to the new one, so only one anchor's moves and resizes
    // are followed.
    if (m_anchor)
        m_anchor->removeEventFilter(this);
    m_anchor = target;
    if (m_anchor)
        m_anchor->installEventFilter(this);
    // Raising puts the tag above its sibling anchor in the stacking order.
    raise();
    place();
}

QString SharedWorktreeTag::label(const QList<Peer> &peers)
{
    if (peers.isEmpty())
        return tr("Same folder");
    // Example: peers A, B and C give "Same folder as A +2".
    QString text = tr("Same folder as %1").arg(peers.constFirst().paneName);
    if (peers.size() > 1)
        text += QStringLiteral(" +%1").arg(peers.size() - 1);
    return text;
}

QString SharedWorktreeTag::tooltip(const QList<Peer> &peers)
{
    QStringList entries;
    for (const Peer &peer : peers)
        entries << peer.paneName + QStringLiteral(" · ") + peer.workspaceName;
    return tr("Also active in: ") + entries.join(QStringLiteral(", "));
}

QString SharedWorktreeTag::peerKey(const QList<Peer> &peers)
{
    QStringList names;
    for (const Peer &peer : peers)
        names << peer.paneName;
    // Sorting makes the key independent of peer order: [B, A] and [A, B] both give "A|B". A
    // workspace rename leaves the key unchanged.
    std::sort(names.begin(), names.end());
    return names.join(QLatin1Char('|'));
}

void SharedWorktreeTag::setPeers(const QList<Peer> &peers, const AppTheme &theme)
{
    // The label and the dismiss icon are recoloured even when peers is empty, so a theme change
    // reaches a hidden tag too.
    const QColor text = theme.isDark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 140); // 0.55
    m_material = CVDesignTokens::ultraThickMaterial(theme.isDark);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, text);
    m_label->setPalette(palette);
    TerminalChrome::styleIconButton(m_dismissButton, QStringLiteral("xmark"), 8, text, 1.0);
    m_label->setText(label(peers));
    setToolTip(tooltip(peers));
    const QString key = peerKey(peers);
    // keyChanged compares against the previous key and must be computed before m_key is
    // overwritten.
    const bool keyChanged = key != m_key;
    m_key = key;
    if (peers.isEmpty()) {
        m_animation->stop();
        hide();
        return;
    }
    adjustSize();
    const bool dismissed = isDismissed();
    // Mouse transparency mirrors the dismissal, so a tag shown again after a key change becomes
    // clickable once more.
    setAttribute(Qt::WA_TransparentForMouseEvents, dismissed);
    if (dismissed)
        return;
    if (!isVisible()) {
        show();
        raise();
    }
    // A peer joined, left or was renamed since the dismissal: the tag slides back in.
    if (keyChanged && m_gone > 0)
        animateTo(0);
    place();
}

void SharedWorktreeTag::dismiss()
{
    m_dismissedKey = m_key;
    // Clicks pass through at once, while the tag is still fading.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    animateTo(1);
}

void SharedWorktreeTag::animateTo(double target)
{
    m_animation->stop();
    // Starting from the current m_gone lets a reversal mid-fade continue from where the tag is,
    // with no jump.
    m_animation->setStartValue(m_gone);
    m_animation->setEndValue(target);
    m_animation->start();
}

void SharedWorktreeTag::place()
{
    const QRect area = m_anchor ? m_anchor->geometry() : QRect();
    // Width is capped at the anchor's width less padding on both sides, and never below 0. Height
    // stays the hint.
    const QSize size = sizeHint().boundedTo(QSize(std::max(area.width() - 2 * kPadding, 0), sizeHint().height()));
    resize(size);
    // Coordinates come from the anchor's geometry in the shared parent. Example: anchor at (0,0)
    // sized 400×300, hint 150×20, m_gone 0 gives (244, 274). At m_gone 0.5, x grows by 14.
    move(area.right() + 1 - kPadding - size.width() + qRound(kSlide * m_gone), area.bottom() + 1 - kPadding - size.height());
}

bool SharedWorktreeTag::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_anchor && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    // The event is never consumed, so the anchor still gets its own resize and move handling.
    return QFrame::eventFilter(watched, event);
}

void SharedWorktreeTag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    // Only the rounded shape is filled with the material colour; the QFrame's own frame is not
    // drawn.
    painter.fillPath(shape, m_material);
}

} // namespace corvane

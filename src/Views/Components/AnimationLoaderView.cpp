/*
 * Shows a looping animation above an optional plain-text caption, both centred in an inner layout.
 * Sizes and spacing are kept in points and converted to pixels by applyTokens, which runs at
 * construction, on each zoom change of the shared tokens and on palette changes, so the caption
 * colour follows a dark or light scheme.
 */
#include "Views/Components/AnimationLoaderView.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "Platform/Widgets/AnimationPlayer.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ThemeStyle.h"

namespace corvane {

AnimationLoaderView::AnimationLoaderView(std::optional<QString> message, double size, bool expand,
                                         QWidget *parent)
    : QWidget(parent), m_message(std::move(message)), m_size(size), m_expand(expand)
{
    setObjectName(QStringLiteral("animationLoader"));
    // The caption doubles as the accessible name, with "Loading" when there is none.
    setAccessibleName(m_message.value_or(QStringLiteral("Loading")));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QVBoxLayout;
    m_stack->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_stack);
    // Centring the inner layout keeps the animation in the middle when the widget expands.
    outer->setAlignment(m_stack, Qt::AlignCenter);

    m_player = new AnimationPlayer(QStringLiteral("loader"), AnimationPlayer::LoopMode::loop, this);
    m_stack->addWidget(m_player, 0, Qt::AlignHCenter);
    if (m_message) {
        m_label = new QLabel(*m_message, this);
        m_label->setObjectName(QStringLiteral("animationLoaderMessage"));
        m_label->setTextFormat(Qt::PlainText);
        m_label->setAlignment(Qt::AlignHCenter);
        m_stack->addWidget(m_label, 0, Qt::AlignHCenter);
    }

    if (m_expand) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // With SetFixedSize the widget takes its layout's size hint, so it resizes itself when a
        // zoom change resizes the player.
        outer->setSizeConstraint(QLayout::SetFixedSize);
    }

    connect(&CVDesignTokens::shared(), &CVDesignTokens::zoomChanged, this, &AnimationLoaderView::applyTokens);
    applyTokens();
    m_player->play();
}

void AnimationLoaderView::applyTokens()
{
    const CVDesignTokens &tokens = CVDesignTokens::shared();
    // Size 80 at zoom 1.5 gives a 120-pixel square player, and spacing 12 becomes 18 pixels.
    m_player->setFixedSize(tokens.px(m_size), tokens.px(m_size));
    m_stack->setSpacing(tokens.px(spacing()));
    if (m_label) {
        m_label->setFont(CVFont::caption());
        QPalette pal = m_label->palette();
        pal.setColor(QPalette::WindowText, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary,
                                                                     ThemeStyle::isDarkPalette(this)));
        m_label->setPalette(pal);
    }
}

void AnimationLoaderView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTokens();
}

} // namespace corvane

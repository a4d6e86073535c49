/*
 * Shows the toast queue as floating cards in the top-right corner of the parent. sync compares
 * activeToasts with the cards by id: it builds a Card for each new toast and moves each card whose
 * toast is gone into m_leaving, where it slides out and is then deleted. Each card keeps two
 * animated values: appear (0 is off the right edge and transparent, 1 is at rest) and a resting y.
 * Every animation frame calls placeCards, which moves the cards, masks the overlay to them and
 * repaints the ShadowLayer. The ShadowLayer is a sibling stacked just below the overlay that draws
 * cached blurred shadows. The close button dismisses a toast through the manager, and a click on
 * the card runs onTap and then dismisses.
 */
#include "Views/Components/ToastOverlay.h"

#include <algorithm>
#include <cmath>

#include <QClipboard>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {

using Tokens = CVDesignTokens;
using Style = ToastManager::Style;

// The icon widget is square; the tinted disc fills all of it, and a 16-pixel glyph is centred
// inside.
constexpr int kIconSize = 40;
constexpr int kInnerMargin = 16;

// A soft drop shadow: the card's rounded shape blurred with three box passes,
// which approximates a Gaussian of the given radius.
QImage blurredShape(const QSize &size, double radius, double corner)
{
    // The blur needs empty space to spread into. For example, radius 14 gives pad 16, so a
    // 380-wide card gets a 412-wide image. The offset set at the end lets the caller draw the
    // image at the card's top-left corner.
    const int pad = int(std::ceil(radius)) + 2;
    QImage img(size + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(pad, pad, size.width(), size.height()), corner, corner);
    }
    // Premultiplied black: only the alpha bytes (the fourth of each pixel in
    // memory) carry the shape, so only they are blurred.
    const int w = img.width(), h = img.height();
    // Half-width of the box filter. Three passes of a box 2r+1 wide stand in for a Gaussian.
    // Radius 14 gives r 7 (a 15-wide box), and radius 3 gives lround(1.5) = 2 (a 5-wide box). The
    // max keeps at least a 3-wide box.
    const int r = std::max(1, int(std::lround(radius / 2)));
    // Holds a copy of the row or column being blurred, so each average reads the original values
    // while results are written back in place. It is sized for the longer side so every call can
    // reuse it.
    std::vector<int> line(std::max(w, h));
    // One box pass over `count` alpha bytes spaced `stride` bytes apart.
    auto blurLine = [&line, r](uchar *alpha, int count, int stride) {
        for (int i = 0; i < count; ++i)
            line[i] = alpha[i * stride];
        int sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += line[std::clamp(i, 0, count - 1)];
        for (int i = 0; i < count; ++i) {
            alpha[i * stride] = uchar(sum / (2 * r + 1));
            // Moving from i to i+1, the window adds index i+r+1 and drops index i-r; both are
            // clamped, so the ends behave like repeated edge pixels.
            sum += line[std::min(i + r + 1, count - 1)] - line[std::max(i - r, 0)];
        }
    };
    // Each pass blurs every row and then every column.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            blurLine(img.scanLine(y) + 3, w, 4);
        for (int x = 0; x < w; ++x)
            blurLine(img.bits() + x * 4 + 3, h, int(img.bytesPerLine()));
    }
    img.setOffset(QPoint(-pad, -pad));
    return img;
}

// The style's icon: an asset in its own colours, or the symbol on a tinted disc.
class ToastIcon : public QWidget
{
public:
    ToastIcon(Style style, QWidget *parent)
        : QWidget(parent), m_usesAsset(ToastManager::Toast::usesAsset(style)),
          m_color(ToastManager::Toast::color(style))
    {
        setFixedSize(kIconSize, kIconSize);
        // A click on the icon goes to the card underneath, so it counts as a click on the card.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Made once: the card repaints on every frame of its animations.
        const QString name = ToastManager::Toast::icon(style);
        m_icon = m_usesAsset ? SymbolIcon::asset(name) : SymbolIcon::icon(name, m_color);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_usesAsset) {
            m_icon.paint(&p, rect());
            return;
        }
        p.setPen(Qt::NoPen);
        // The disc is the style colour at 15% opacity, with the glyph drawn over it in the full
        // colour.
        p.setBrush(CVDesignTokens::withOpacity(m_color, 0.15));
        p.drawEllipse(rect());
        const int glyph = 16;
        m_icon.paint(&p, QRect((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph));
    }

private:
    bool m_usesAsset;
    QColor m_color;
    QIcon m_icon;
};

// A bare 20×20 button. NoFocus keeps a click from taking keyboard focus away from the content, and
// the button's own sheet removes its frame and padding.
QToolButton *makeButton(const QString &objectName, const QString &accessibleName, int iconSize,
                        QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAccessibleName(accessibleName);
    button->setAutoRaise(true);
    button->setFixedSize(20, 20);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setCursor(Qt::ArrowCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    return button;
}

} // namespace

// One toast: icon, title and optional subtitle, and the copy and close buttons,
// on a rounded material card 380 points wide whose height follows the text.
class ToastOverlay::Card : public QWidget
{
public:
    Card(const ToastManager::Toast &toast, ToastOverlay *overlay)
        : QWidget(overlay), m_toast(toast), m_overlay(overlay)
    {
        setObjectName(QStringLiteral("toastCard"));
        setAccessibleName(toast.title);
        setAttribute(Qt::WA_Hover);

        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(kInnerMargin, kInnerMargin, kInnerMargin, kInnerMargin);
        row->setSpacing(14);
        row->setAlignment(Qt::AlignTop);

        row->addWidget(new ToastIcon(toast.style, this), 0, Qt::AlignTop);

        auto *texts = new QVBoxLayout;
        texts->setContentsMargins(0, 1, 0, 0);
        texts->setSpacing(5);
        m_title = new QLabel(toast.title, this);
        m_title->setObjectName(QStringLiteral("toastTitle"));
        m_title->setTextFormat(Qt::PlainText);
        m_title->setWordWrap(true);
        m_title->setFont(Tokens::systemFont(16, Tokens::Weight::bold));
        texts->addWidget(m_title);
        // With no subtitle or an empty one, no subtitle label is made, and so no copy button
        // either.
        const bool hasSubtitle = toast.subtitle && !toast.subtitle->isEmpty();
        if (hasSubtitle) {
            m_subtitle = new QLabel(*toast.subtitle, this);
            m_subtitle->setObjectName(QStringLiteral("toastSubtitle"));
            m_subtitle->setTextFormat(Qt::PlainText);
            m_subtitle->setWordWrap(true);
            // Selectable so the error text can be copied by hand. The label then takes mouse
            // events itself, which is why the event filter below turns a plain click back into a
            // card click.
            m_subtitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
            m_subtitle->setFont(Tokens::systemFont(13, Tokens::Weight::regular));
            m_subtitle->installEventFilter(this);
            texts->addWidget(m_subtitle);
        }
        texts->addStretch(1);
        row->addLayout(texts, 1);

        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(4);
        if (toast.style == Style::error && hasSubtitle) {
            m_copy =
                makeButton(QStringLiteral("toastCopyButton"), QStringLiteral("Copy error message"), 13, this);
            m_copy->setToolTip(QStringLiteral("Copy error message"));
            const QString text = *toast.subtitle;
            // The text is captured by value when the card is built; the clipboard is cleared
            // before the new text is set.
            connect(m_copy, &QToolButton::clicked, this, [text] {
                QClipboard *clipboard = QGuiApplication::clipboard();
                clipboard->clear();
                clipboard->setText(text);
            });
            buttons->addWidget(m_copy, 0, Qt::AlignVCenter);
        }
        m_close = makeButton(QStringLiteral("toastCloseButton"), QStringLiteral("Close"), 10, this);
        // The card does not remove itself. Dismissing changes activeToasts, the manager emits
        // activeToastsChanged, and sync starts this card's leaving.
        connect(m_close, &QToolButton::clicked, this,
                [this] { m_overlay->m_toastManager.dismiss(m_toast.id); });
        buttons->addWidget(m_close, 0, Qt::AlignVCenter);
        row->addLayout(buttons);
        row->setAlignment(buttons, Qt::AlignTop);

        // The card starts fully transparent; only animateAppear raises the opacity, so a new card
        // is invisible until its arrival runs.
        m_opacity = new QGraphicsOpacityEffect(this);
        m_opacity->setOpacity(0);
        setGraphicsEffect(m_opacity);

        applyTheme();
        setFixedWidth(kCardWidth);
        // Word-wrapped labels know their line count only for a given width, so the height is asked
        // for at the fixed width. A title that wraps onto two lines makes a taller card. The
        // height is set once, since the text never changes afterwards.
        const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(kCardWidth)
                                                         : layout()->sizeHint().height();
        setFixedHeight(height);
    }

    QUuid id() const { return m_toast.id; }
    bool isLeaving() const { return m_leaving; }
    double appear() const { return m_appear; }
    double restY() const { return m_y; }
    QColor borderColor() const { return m_overlay->m_theme.borderSubtle(); }

    // Runs once at construction and again from setTheme. Colours go through palettes and icons are
    // rendered again in the theme's tones; the subtitle is the primary colour at 78% opacity.
    void applyTheme()
    {
        const bool dark = m_overlay->m_theme.isDark;
        const QColor primary = Tokens::textColor(Tokens::TextStyle::primary, dark);
        setLabelColor(m_title, primary);
        if (m_subtitle)
            setLabelColor(m_subtitle, CVDesignTokens::withOpacity(primary, 0.78));
        if (m_copy)
            m_copy->setIcon(SymbolIcon::icon(QStringLiteral("doc.on.doc"),
                                             Tokens::textColor(Tokens::TextStyle::secondary, dark)));
        m_close->setIcon(
            SymbolIcon::icon(QStringLiteral("xmark"), Tokens::textColor(Tokens::TextStyle::tertiary, dark)));
        update();
    }

    // Arrival: a spring from the trailing edge; leaving: a 0.25 s ease-out back to it.
    void animateAppear(double to, int ms, const QEasingCurve &curve, std::function<void()> done = {})
    {
        // Stopping and disconnecting drops the slots of the previous run, including an earlier
        // done callback. A new run, such as leaving during arrival, therefore starts from the
        // current m_appear without a jump.
        m_appearAnimation.stop();
        m_appearAnimation.disconnect(this);
        m_appearAnimation.setStartValue(m_appear);
        m_appearAnimation.setEndValue(to);
        m_appearAnimation.setDuration(ms);
        m_appearAnimation.setEasingCurve(curve);
        connect(&m_appearAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_appear = v.toDouble();
            // The OutBack spring overshoots past 1, moving the card briefly left of its rest; the
            // opacity is clamped because it cannot go above 1.
            m_opacity->setOpacity(std::clamp(m_appear, 0.0, 1.0));
            m_overlay->placeCards();
        });
        if (done)
            connect(&m_appearAnimation, &QVariantAnimation::finished, this, std::move(done));
        m_appearAnimation.start();
    }

    void animateY(double to, int ms, const QEasingCurve &curve)
    {
        // sync calls this on every change of the queue. A card already heading to, or already
        // sitting at, the same y keeps its running animation instead of restarting it.
        if (to == m_targetY && (m_yAnimation.state() == QAbstractAnimation::Running || to == m_y))
            return;
        m_targetY = to;
        m_yAnimation.stop();
        m_yAnimation.disconnect(this);
        m_yAnimation.setStartValue(m_y);
        m_yAnimation.setEndValue(to);
        m_yAnimation.setDuration(ms);
        m_yAnimation.setEasingCurve(curve);
        connect(&m_yAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_y = v.toDouble();
            m_overlay->placeCards();
        });
        m_yAnimation.start();
    }

    bool isAnimating() const
    {
        return m_appearAnimation.state() == QAbstractAnimation::Running ||
               m_yAnimation.state() == QAbstractAnimation::Running;
    }

    // A new card takes its slot at once, so it only slides in horizontally and never moves
    // vertically.
    void jumpY(double y) { m_y = m_targetY = y; }

    void beginLeaving()
    {
        m_leaving = true;
        // Once leaving, the card takes no clicks, so neither activate nor its buttons can run
        // during the slide-out. Stopping the y animation keeps the card at its current height
        // while it leaves.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_yAnimation.stop();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half of the 0.5-pixel pen so the border stroke stays inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        p.setPen(QPen(borderColor(), 0.5));
        p.setBrush(Tokens::ultraThickMaterial(m_overlay->m_theme.isDark));
        p.drawRoundedRect(r, kCornerRadius, kCornerRadius);
    }

    // A click counts only when the left button is both pressed and released inside the card;
    // dragging off the card cancels it.
    void mousePressEvent(QMouseEvent *event) override { m_pressed = event->button() == Qt::LeftButton; }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool click =
            m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        m_pressed = false;
        if (click)
            activate();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A click on the subtitle that selected nothing is a click on the card.
        if (watched == m_subtitle && event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && !m_subtitle->hasSelectedText() &&
                m_subtitle->rect().contains(mouse->position().toPoint()))
                activate();
        }
        // The event is passed on, so the label still handles its own text selection.
        return QWidget::eventFilter(watched, event);
    }

private:
    void activate()
    {
        // A card already leaving, or a toast without onTap, ignores the click and is not
        // dismissed.
        if (m_leaving || !m_toast.onTap)
            return;
        // The action, the id and the manager are all taken before the action runs, so nothing is
        // read from the card after the callback.
        const auto action = m_toast.onTap;
        const QUuid id = m_toast.id;
        ToastManager &manager = m_overlay->m_toastManager;
        action();
        manager.dismiss(id);
    }

    // QLabel draws with WindowText; Text is set as well, so both roles carry the colour.
    static void setLabelColor(QLabel *label, const QColor &color)
    {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, color);
        pal.setColor(QPalette::Text, color);
        label->setPalette(pal);
    }

    ToastManager::Toast m_toast;
    ToastOverlay *m_overlay;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QToolButton *m_copy = nullptr;
    QToolButton *m_close = nullptr;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    QVariantAnimation m_appearAnimation;
    QVariantAnimation m_yAnimation;
    // m_appear runs from 0 (off the edge, transparent) to 1 (at rest); m_targetY is the endpoint
    // of the running y animation, which animateY compares against.
    double m_appear = 0;
    double m_y = 0;
    double m_targetY = 0;
    bool m_leaving = false;
    bool m_pressed = false;
};

// The cards' two shadows, painted under the overlay on a layer that lets every
// click through (the overlay itself is masked to the cards).
class ToastOverlay::ShadowLayer : public QWidget
{
public:
    // A child of the overlay's parent, not of the overlay, so the overlay's mask does not clip it
    // and it can be stacked below the cards.
    explicit ShadowLayer(ToastOverlay *overlay) : QWidget(overlay->parentWidget()), m_overlay(overlay)
    {
        setObjectName(QStringLiteral("toastShadows"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Converts card geometry from overlay coordinates into this layer's coordinates; both
        // widgets follow the parent's rect.
        const QPoint shift = m_overlay->pos() - pos();
        auto paintCard = [&](Card *card) {
            const double opacity = std::clamp(card->appear(), 0.0, 1.0);
            if (opacity <= 0)
                return;
            const QRect r = card->geometry().translated(shift);
            // Two shadows are drawn: a wide soft one 5 pixels down and a tight one 1 pixel down,
            // both fading with the card's appear value.
            drawShadow(p, r, 14, QPoint(0, 5), 0.18 * opacity);
            drawShadow(p, r, 3, QPoint(0, 1), 0.08 * opacity);
        };
        for (Card *card : std::as_const(m_overlay->m_cards))
            paintCard(card);
        for (Card *card : std::as_const(m_overlay->m_leaving))
            paintCard(card);
    }

private:
    void drawShadow(QPainter &p, const QRect &card, double radius, QPoint offset, double opacity)
    {
        // Keyed by width, height and radius. Card heights vary with their text, so each new height
        // adds two entries, and entries are never removed.
        const QString key = QStringLiteral("%1x%2r%3").arg(card.width()).arg(card.height()).arg(radius);
        auto it = m_cache.find(key);
        if (it == m_cache.end())
            it = m_cache.insert(key, blurredShape(card.size(), radius, kCornerRadius));
        p.setOpacity(opacity);
        p.drawImage(card.topLeft() + offset + it->offset(), *it);
    }

    ToastOverlay *m_overlay;
    QHash<QString, QImage> m_cache;
};

// Without a parent there is no geometry to follow, no resize filter and no shadow layer; the rest
// still works.
ToastOverlay::ToastOverlay(const AppTheme &theme, ToastManager &toastManager, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_toastManager(toastManager)
{
    setObjectName(QStringLiteral("toastOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
        m_shadowLayer = new ShadowLayer(this);
        m_shadowLayer->setGeometry(parent->rect());
    }
    // Raised above the parent's other children so the cards cover the content.
    raise();
    connect(&m_toastManager, &ToastManager::activeToastsChanged, this, &ToastOverlay::sync);
    // Builds cards for toasts already queued before the overlay existed.
    sync();
}

ToastOverlay::~ToastOverlay()
{
    // The shadow layer belongs to the parent, so the overlay deletes it itself. The QPointer is
    // null if the parent already deleted it.
    delete m_shadowLayer;
}

void ToastOverlay::setTheme(const AppTheme &theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    for (Card *card : std::as_const(m_cards))
        card->applyTheme();
    for (Card *card : std::as_const(m_leaving))
        card->applyTheme();
}

QList<QWidget *> ToastOverlay::cards() const
{
    return QList<QWidget *>(m_cards.cbegin(), m_cards.cend());
}

QWidget *ToastOverlay::cardFor(const QUuid &id) const
{
    for (Card *card : m_cards)
        if (card->id() == id)
            return card;
    return nullptr;
}

bool ToastOverlay::isAnimating() const
{
    // A leaving card counts as animating until its done callback removes it from m_leaving.
    return !m_leaving.isEmpty() ||
           std::any_of(m_cards.cbegin(), m_cards.cend(), [](Card *card) { return card->isAnimating(); });
}

int ToastOverlay::restingX() const
{
    // Left edge of a resting card; for example, a 1200-wide parent gives 1200 − 16 − 380 = 804.
    return width() - kPadding - kCardWidth;
}

void ToastOverlay::sync()
{
    const QList<ToastManager::Toast> &toasts = m_toastManager.activeToasts();
    auto shown = [&toasts](const QUuid &id) {
        return std::any_of(toasts.cbegin(), toasts.cend(), [&id](const auto &t) { return t.id == id; });
    };
    // Cards whose toast is no longer active begin leaving; the loop runs over a copy of the list.
    for (Card *card : QList<Card *>(m_cards))
        if (!shown(card->id()))
            startLeaving(card);
    // Leaving cards give up their slots, so the cards below move up.
    m_cards.removeIf([](Card *card) { return card->isLeaving(); });

    QList<Card *> ordered;
    QList<Card *> arrived;
    // m_cards is rebuilt in queue order, reusing cards by id and building a card for each new
    // toast.
    for (const ToastManager::Toast &toast : toasts) {
        const auto it =
            std::find_if(m_cards.cbegin(), m_cards.cend(), [&](Card *c) { return c->id() == toast.id; });
        if (it != m_cards.cend()) {
            ordered << *it;
        } else {
            auto *card = new Card(toast, this);
            ordered << card;
            arrived << card;
        }
    }
    m_cards = ordered;

    QEasingCurve spring(QEasingCurve::OutBack);
    spring.setOvershoot(0.6);
    const QEasingCurve easeOut(QEasingCurve::OutCubic);
    // When a toast arrives, the existing cards make room with the same spring and duration.
    // Otherwise, after removals or reorders only, they close up with the removal duration and an
    // ease-out.
    const bool arrival = !arrived.isEmpty();
    // Slots stack from the top padding. For example, cards 80 and 100 high get y values 16 and
    // 104, and the next would get 212.
    double y = kPadding;
    for (Card *card : std::as_const(m_cards)) {
        if (arrived.contains(card)) {
            card->jumpY(y);
            card->show();
            card->animateAppear(1.0, ToastManager::kArrivalAnimationMs, spring);
        } else {
            card->animateY(y, arrival ? ToastManager::kArrivalAnimationMs : ToastManager::kRemovalAnimationMs,
                           arrival ? spring : easeOut);
        }
        y += card->height() + kSpacing;
    }
    placeCards();
}

void ToastOverlay::startLeaving(Card *card)
{
    card->beginLeaving();
    m_leaving << card;
    // The done callback runs when the slide-out finishes; the guard skips the work if the card has
    // already been destroyed.
    QPointer<Card> guard(card);
    card->animateAppear(0.0, ToastManager::kRemovalAnimationMs, QEasingCurve(QEasingCurve::OutCubic),
                        [this, guard] {
                            if (!guard)
                                return;
                            m_leaving.removeAll(guard.data());
                            guard->hide();
                            // The card is deleted later, not at once, because this runs from its
                            // own animation's finished signal.
                            guard->deleteLater();
                            placeCards();
                        });
}

void ToastOverlay::placeCards()
{
    // At appear 0 a card sits 380 + 16 + 24 = 420 to the right of its rest; with a 1200-wide
    // parent that is x 1224, 24 past the edge.
    const int slide = kCardWidth + kPadding + 24;
    auto place = [&](Card *card) {
        const double x = restingX() + (1.0 - card->appear()) * slide;
        card->move(int(std::lround(x)), int(std::lround(card->restY())));
    };
    for (Card *card : std::as_const(m_cards))
        place(card);
    for (Card *card : std::as_const(m_leaving))
        place(card);
    updateMaskAndVisibility();
}

// The mask limits the overlay to the cards' rectangles, so clicks anywhere else reach the content
// below. With no cards, both the overlay and the shadows are hidden.
void ToastOverlay::updateMaskAndVisibility()
{
    QRegion region;
    for (Card *card : std::as_const(m_cards))
        region += card->geometry();
    for (Card *card : std::as_const(m_leaving))
        region += card->geometry();
    if (region.isEmpty()) {
        hide();
        if (m_shadowLayer)
            m_shadowLayer->hide();
        return;
    }
    setMask(region);
    if (isHidden())
        show();
    if (m_shadowLayer) {
        m_shadowLayer->show();
        // The shadow layer is restacked on every placement so it stays directly under the overlay.
        m_shadowLayer->stackUnder(this);
        m_shadowLayer->update();
    }
}

bool ToastOverlay::event(QEvent *event)
{
    // The shadows stay directly under the cards whatever is raised around them.
    if (event->type() == QEvent::ZOrderChange && m_shadowLayer)
        m_shadowLayer->stackUnder(this);
    return QWidget::event(event);
}

bool ToastOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // The overlay and its shadows follow the parent's size, and the cards move to the new right
    // edge.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        if (m_shadowLayer)
            m_shadowLayer->setGeometry(parentWidget()->rect());
        placeCards();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane

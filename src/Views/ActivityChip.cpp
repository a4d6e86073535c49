/*
 * Shows what a pane's agent is doing while the presence store reports it as working. follow reads
 * the agent's record on each store change, sets the activity text and shows or hides the chip. A
 * WhileShownTimer calls tick once a second only while the chip is on screen; tick writes the time
 * since the record last changed and flips the dot between full and 0.3 opacity. The dot's opacity
 * lives in the chip and reaches the painted dot by reference, so the blink animation only writes
 * the value and asks the dot to repaint.
 */
#include "Views/ActivityChip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "Models/AppModels.h"
#include "ViewModels/PresenceStore.h"
#include "Views/ActivityWidgets.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ThemeStyle.h"

namespace corvane {

namespace {

// The blinking dot: painted by the chip's own child so the chip's capsule stays put.
class ChipDot : public QWidget
{
public:
    // Keeps a reference to the chip's opacity, not a copy, so the value it paints is always the
    // one the chip's animation last wrote.
    ChipDot(const double &opacity, const QColor &color, QWidget *parent)
        : QWidget(parent), m_opacity(opacity), m_color(color)
    {
        // Fixed at 5 × 5 so the layout never stretches the dot and the ellipse below fills it
        // exactly.
        setFixedSize(5, 5);
    }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The shared opacity is read at paint time, so each animation step shows after the chip
        // calls update().
        painter.setBrush(CVDesignTokens::withOpacity(m_color, m_opacity));
        painter.drawEllipse(QRectF(0, 0, 5, 5));
    }

private:
    const double &m_opacity;
    QColor m_color;
};

} // namespace

// The id is lower-cased once here so lookups in follow match however the caller wrote it.
ActivityChip::ActivityChip(PresenceStore &store, const QString &agentId, QWidget *parent)
    : QWidget(parent), m_store(store), m_agentId(agentId.toLower())
{
    setObjectName(QStringLiteral("paneActivityChip"));
    setAccessibleName(tr("Agent activity"));
    setToolTip(tr("The agent is running. Time is how long the current step has taken."));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(7, 3, 7, 3);
    row->setSpacing(5);
    // Starts with the default theme's accent; setTheme below sets the colour again.
    m_dot = new ChipDot(m_dotOpacity, m_theme.accentColor.color(), this);
    m_dot->setObjectName(QStringLiteral("activityChipDot"));
    row->addWidget(m_dot);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("activityChipText"));
    m_text->setFont(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::medium));
    row->addWidget(m_text);
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("activityChipTime"));
    m_time->setFont(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::regular, true));
    row->addWidget(m_time);
    m_blink = new QVariantAnimation(this);
    // Each fade takes 450 ms, less than the one-second tick, so it ends before the next one
    // starts.
    m_blink->setDuration(450);
    m_blink->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_blink, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_dotOpacity = value.toDouble();
        m_dot->update();
    });
    // Made before follow() runs, since showing the chip relies on the timer's show handling for
    // the first tick.
    m_timer = new WhileShownTimer(this, 1000, [this] { tick(); });
    connect(&store, &PresenceStore::agentsChanged, this, &ActivityChip::follow);
    // The style key starts empty and can never equal "name|0", so this call always applies the
    // default theme.
    setTheme(m_theme, false);
    // Starts hidden so follow alone decides visibility; a chip for an idle agent never appears.
    hide();
    follow();
}

void ActivityChip::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // Ticks again at once when running, so the shown time follows the new clock without waiting up
    // to a second.
    if (isTicking())
        tick();
}

void ActivityChip::setTheme(const AppTheme &theme, bool isActive)
{
    // The header passes its inputs on every refresh.
    const QString key = theme.name + QLatin1Char('|') + QString::number(isActive);
    // Only the theme's name and the active flag are compared, so a theme changed under the same
    // name is not applied again.
    if (key == m_styleKey)
        return;
    m_styleKey = key;
    m_theme = theme;
    m_isActive = isActive;
    const QColor text = theme.editorText.color();
    static_cast<ChipDot *>(m_dot)->setColor(theme.accentColor.color());
    // Activity text at 0.8 opacity when active and 0.55 when not; the time always at 0.45.
    ThemeStyle::setTextColor(m_text, CVDesignTokens::withOpacity(text, isActive ? 0.8 : 0.55));
    ThemeStyle::setTextColor(m_time, CVDesignTokens::withOpacity(text, 0.45));
    update();
}

QString ActivityChip::activityText() const
{
    return m_text->text();
}

QString ActivityChip::timeText() const
{
    return m_time->text();
}

bool ActivityChip::isTicking() const
{
    return m_timer->isRunning();
}

void ActivityChip::follow()
{
    const std::optional<AgentPresence> record = m_store.presence(m_agentId);
    // No record and any state other than working both hide the chip, which stops the timer and the
    // blink.
    if (!record || record->state != PresenceState::working) {
        hide();
        return;
    }
    m_updatedAt = record->updatedAt;
    const QString text = AgentActivityLabel::text(record->currentTool);
    if (m_text->text() != text)
        m_text->setText(text);
    // isHidden is the explicit flag, so a chip whose header is itself off screen is shown here and
    // ticks once that header appears.
    if (isHidden())
        show(); // ticks from its show event
    else
        tick();
}

void ActivityChip::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The once-a-second timer stops on hide by itself; the blink animation has to be stopped here.
    m_blink->stop();
}

void ActivityChip::tick()
{
    // Whole seconds since the record's last change, toward zero.
    const qint64 seconds = m_updatedAt.msecsTo(m_clock()) / 1000;
    const QString time = AgentActivityLabel::elapsed(seconds);
    if (m_time->text() != time)
        m_time->setText(time);
    // Even seconds aim at full opacity and odd ones at 0.3, so the dot flips each second; -1
    // leaves a remainder of -1 and also aims at 0.3.
    const double target = seconds % 2 == 0 ? 1.0 : 0.3;
    // The fade restarts only for a new target, starting from wherever the last one got to, so a
    // second tick within the same second leaves it running.
    if (target != m_dotTarget) {
        m_dotTarget = target;
        m_blink->stop();
        m_blink->setStartValue(m_dotOpacity);
        m_blink->setEndValue(target);
        m_blink->start();
    }
}

void ActivityChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CVDesignTokens::withOpacity(m_theme.editorText.color(), 0.07));
    // Inset by half a pixel and rounded by half its height, so the ends are full semicircles; e.g.
    // a 20-pixel-high chip gets a 9.5 radius.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
}

} // namespace corvane

/*
 * Draws a floating card at the top of its parent widget that reports one agent's tool calls in one
 * repository, read from a ToolActivityFeed. The bar subscribes to the feed only while the parent
 * is visible, which it learns through an event filter on the parent. Each read goes to take(),
 * which picks the agent, rebuilds the card when its running or recent calls changed and decides
 * whether the card should show. showCard() runs one animation whose value, m_shown, drives both
 * the opacity effect and place(), which centers the bar on the parent and slides it down from
 * above the top edge. Clicking the summary row toggles a list of every call.
 */
#include "Views/PaneActivityBar.h"

#include <algorithm>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QAbstractButton>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "Models/ToolType.h"
#include "ViewModels/ToolActivityFeed.h"
#include "Views/ActivityWidgets.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {

constexpr int kShadowRoom = 8; // around the card, for its shadow
constexpr int kTopPadding = 6;
// The gap kept between the card and each side of the parent; place() works it into the bar's width
// and x.
constexpr int kSidePadding = 6;

// Renders a symbol at size logical pixels for the given device pixel ratio, so it stays sharp on
// high-density screens.
QPixmap symbol(const QString &name, const QColor &color, int size, qreal ratio)
{
    return SymbolIcon::icon(name, color).pixmap(QSize(size, size), ratio);
}

QLabel *symbolLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    // Labels ignore the mouse, so clicks on them reach the summary button beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QString firstCharacters(const QString &text, int count)
{
    // Whole characters as the reader sees them: a cut never splits a pair or a cluster.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Counts grapheme boundaries until count is reached or the text ends. With count 48, a
    // 50-character text stops at the 48th boundary and returns that prefix. A 3-character text
    // runs out after 3, taken stays below 48, and the whole text comes back. No ellipsis is added.
    int taken = 0;
    while (taken < count && finder.toNextBoundary() >= 0)
        ++taken;
    return taken < count ? text : text.left(finder.position());
}

// A plain button the size of its row: a push button would size itself by its (empty) text and
// squeeze the row laid out inside it.
class RowButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    // Paints nothing itself: the card's background shows through, and the row's child widgets draw
    // the content.
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

// Builds the card, starts hidden, and subscribes at once only if the parent is already visible.
// parent is dereferenced here, so the bar needs one.
PaneActivityBar::PaneActivityBar(ToolActivityFeed &feed, const QString &agentId, const QString &repoPath,
                                 const AppTheme &theme, QWidget *parent)
    : QWidget(parent), m_feed(&feed), m_agentId(agentId), m_repoPath(repoPath), m_theme(theme),
      m_now(feed.now())
{
    setObjectName(QStringLiteral("paneActivityBar"));
    setAccessibleName(tr("Tool activity"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kShadowRoom, kTopPadding, kShadowRoom, kShadowRoom);
    outer->setSpacing(0);

    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("activityCard"));
    outer->addWidget(m_card);
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);

    m_summary = new RowButton(m_card);
    m_summary->setObjectName(QStringLiteral("activitySummary"));
    m_summary->setAccessibleName(tr("Show tool calls"));
    m_summary->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(m_summary);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    // The state mark stacks the loader at index 0 and the done label at index 1. rebuild() selects
    // by those indexes and casts widget(1) to a QLabel, so the order must stay.
    m_stateMark = new QStackedWidget(m_summary);
    m_stateMark->setObjectName(QStringLiteral("activityStateMark"));
    m_stateMark->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_stateMark->setFixedSize(14, 14);
    auto *loader = new AnimationLoaderView(std::nullopt, 14, false, m_stateMark);
    loader->setObjectName(QStringLiteral("activityLoader"));
    m_stateMark->addWidget(loader);
    m_stateMark->addWidget(symbolLabel(QStringLiteral("activityDoneMark"), m_stateMark));
    row->addWidget(m_stateMark);
    m_toolIcon = symbolLabel(QStringLiteral("activityToolIcon"), m_summary);
    row->addWidget(m_toolIcon);
    m_headline = symbolLabel(QStringLiteral("activityHeadline"), m_summary);
    m_headline->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::medium, true));
    // The Ignored horizontal policy lets a long headline be clipped instead of widening the row.
    m_headline->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_headline, 1);
    row->addSpacing(6);
    // The headline timer starts hidden and without a start time. rebuild() sets its start and
    // shows it only while a timestamped call runs. It reads time through clock(), so it follows
    // the feed's clock.
    m_timer = new ActivityTimer(
        QDateTime(), [this] { return clock(); }, m_summary);
    m_timer->setObjectName(QStringLiteral("activityHeadlineTimer"));
    m_timer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->hide();
    row->addWidget(m_timer);
    m_count = symbolLabel(QStringLiteral("activityCount"), m_summary);
    m_count->setFont(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::regular, true));
    row->addWidget(m_count);
    m_chevron = symbolLabel(QStringLiteral("activityChevron"), m_summary);
    row->addWidget(m_chevron);
    // Clicking anywhere on the summary row toggles the list.
    connect(m_summary, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    card->addWidget(m_summary);

    m_divider = new QFrame(m_card);
    m_divider->setObjectName(QStringLiteral("activityDivider"));
    m_divider->setFixedHeight(1);
    m_divider->hide();
    card->addWidget(m_divider);
    m_list = new QWidget(m_card);
    m_list->setObjectName(QStringLiteral("activityList"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(8, 6, 8, 6);
    m_listLayout->setSpacing(3);
    m_list->hide();
    card->addWidget(m_list);

    // The fade only while it runs: an effect renders every repaint of the card (its loader
    // animation among them) through an offscreen image.
    auto *fade = new QGraphicsOpacityEffect(this);
    fade->setEnabled(false);
    setGraphicsEffect(fade);
    // The animation takes 250 ms with ease in and out. Each step stores its value in m_shown,
    // applies it as opacity and places the bar again, so the bar slides as it fades.
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(250);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = value.toDouble();
        static_cast<QGraphicsOpacityEffect *>(graphicsEffect())->setOpacity(m_shown);
        place();
    });
    // When the animation ends the effect is switched off again, and a card that faded out is
    // hidden so it takes no input.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        graphicsEffect()->setEnabled(false);
        if (!m_cardShown)
            hide();
    });

    restyle();
    rebuild();
    // The bar starts hidden; it is shown through showCard().
    QWidget::hide();
    parent->installEventFilter(this);
    // Subscribes at once if the parent is already on screen; otherwise the parent's Show event
    // does it.
    listen(parent->isVisible());
}

PaneActivityBar::~PaneActivityBar()
{
    // Drops the feed subscription, if there is one, before the bar goes away.
    listen(false);
}

// Turns a call's summary into a short label. A summary with a slash and no space is treated as a
// path and reduced to its last part after trailing slashes are dropped: src/app/ gives app, and a
// summary of only slashes gives /. Any other summary is cut to its first 48 characters. An empty
// or all-space summary gives an empty label.
QString PaneActivityBar::label(const CockpitToolActivity &call)
{
    const QString trimmed = call.summary.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.contains(QLatin1Char('/')) && !trimmed.contains(QLatin1Char(' '))) {
        QString path = trimmed;
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        return path == QLatin1String("/") ? path : path.section(QLatin1Char('/'), -1);
    }
    return firstCharacters(trimmed, 48);
}

// The card shows while any call runs. Otherwise it shows only while the first recent call carries
// a timestamp less than kRecentSeconds before now. A first recent call without a timestamp hides
// the card even if later ones have one.
bool PaneActivityBar::shouldShow(const QList<CockpitToolActivity> &running,
                                 const QList<CockpitToolActivity> &recent, const QDateTime &now)
{
    if (!running.isEmpty())
        return true;
    if (recent.isEmpty() || !recent.constFirst().timestamp)
        return false;
    return recent.constFirst().timestamp->msecsTo(now) < kRecentSeconds * 1000;
}

bool PaneActivityBar::eventFilter(QObject *watched, QEvent *event)
{
    // Only the parent's events matter: showing and hiding it start and stop the subscription, and
    // resizing it centers the card again. Events are passed on to the base filter.
    if (watched == parent()) {
        if (event->type() == QEvent::Show)
            listen(true);
        else if (event->type() == QEvent::Hide)
            listen(false);
        else if (event->type() == QEvent::Resize)
            place();
    }
    return QWidget::eventFilter(watched, event);
}

void PaneActivityBar::listen(bool onScreen)
{
    if (m_repoPath.isEmpty()) {
        // Nothing to read: the card stays empty and hidden.
        m_running.clear();
        m_recent.clear();
        return;
    }
    // With no feed there is nothing to subscribe to. The handle is zeroed so a later call does not
    // try to unsubscribe.
    if (!m_feed) {
        m_handle = 0;
        return;
    }
    // A nonzero handle marks an active subscription, so repeated Show events subscribe only once.
    if (onScreen && !m_handle) {
        m_handle = m_feed->subscribe(m_repoPath, [this](const QList<CockpitAgent> &agents,
                                                        const QDateTime &readAt) { take(agents, readAt); });
    } else if (!onScreen && m_handle) {
        // std::exchange zeroes the handle before unsubscribing, so the bar never keeps a handle it
        // already gave back.
        m_feed->unsubscribe(std::exchange(m_handle, 0));
    }
}

void PaneActivityBar::take(const QList<CockpitAgent> &agents, const QDateTime &readAt)
{
    // m_now is taken from each read. The recent window in shouldShow() is therefore measured
    // against the feed's read time, and the card can only time out when a read arrives.
    m_now = readAt;
    const std::optional<CockpitAgent> agent = CoordinationReader::agent(m_agentId, agents);
    // An agent missing from the read counts as having no calls.
    QList<CockpitToolActivity> running = agent ? agent->runningTools : QList<CockpitToolActivity>{};
    QList<CockpitToolActivity> recent = agent ? agent->recentTools : QList<CockpitToolActivity>{};
    // Twenty panes hear every read of their repository: most reads change nothing here.
    if (running != m_running || recent != m_recent) {
        m_running = std::move(running);
        m_recent = std::move(recent);
        rebuild();
    }
    // showCard() is called on every read but returns early when the shown state is unchanged.
    showCard(shouldShow(m_running, m_recent, m_now));
}

void PaneActivityBar::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_summary->setAccessibleName(expanded ? tr("Hide tool calls") : tr("Show tool calls"));
    // Expanding or collapsing rebuilds everything, because the chevron, the list and the bar's
    // height all change.
    rebuild();
}

QDateTime PaneActivityBar::clock() const
{
    return m_feed ? m_feed->now() : QDateTime::currentDateTimeUtc();
}

void PaneActivityBar::setTheme(const AppTheme &theme)
{
    // Only the theme's name and darkness are compared; a theme that differs only in other fields
    // is ignored.
    if (theme.name == m_theme.name && theme.isDark == m_theme.isDark)
        return;
    m_theme = theme;
    restyle();
    rebuild();
}

void PaneActivityBar::restyle()
{
    const QColor text = m_theme.editorText.color();
    // One style sheet on the card styles the card, its summary and its divider by object name.
    // Colors are written as #AARRGGBB, so their opacity is kept.
    m_card->setStyleSheet(
        QStringLiteral("#activityCard { background: %1; border: 0.5px solid %2; border-radius: 8px; }"
                       " #activitySummary { border: none; background: transparent; text-align: left; }"
                       " #activityDivider { background: %3; border: none; }")
            .arg(CVDesignTokens::ultraThickMaterial(m_theme.isDark).name(QColor::HexArgb),
                 CVDesignTokens::withOpacity(text, m_theme.isDark ? 0.12 : 0.15).name(QColor::HexArgb),
                 CVDesignTokens::withOpacity(
                     CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, m_theme.isDark), 0.4)
                     .name(QColor::HexArgb)));
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark);
    const QColor tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, m_theme.isDark);
    m_headline->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb)));
    const QString tertiaryStyle = QStringLiteral("color: %1;").arg(tertiary.name(QColor::HexArgb));
    m_count->setStyleSheet(tertiaryStyle);
    m_timer->setStyleSheet(tertiaryStyle);
}

void PaneActivityBar::rebuild()
{
    const qreal ratio = devicePixelRatioF();
    const bool running = !m_running.isEmpty();
    // The headline is the first running call, or the first recent one when nothing runs, or
    // nothing at all.
    const std::optional<CockpitToolActivity> headline =
        running ? std::optional(m_running.constFirst())
                : (m_recent.isEmpty() ? std::nullopt : std::optional(m_recent.constFirst()));
    m_stateMark->setCurrentIndex(running ? 0 : 1);
    if (!running) {
        auto *done = static_cast<QLabel *>(m_stateMark->widget(1));
        done->setPixmap(symbol(
            QStringLiteral("checkmark.circle.fill"),
            CVDesignTokens::withOpacity(systemColor(SystemColor::green, m_theme.isDark), 0.7), 11, ratio));
    }
    m_toolIcon->setVisible(headline.has_value());
    m_headline->setVisible(headline.has_value());
    if (headline) {
        const ToolType type = ToolTypes::from(headline->tool);
        m_toolIcon->setPixmap(
            symbol(ToolTypes::icon(type),
                   CVDesignTokens::withOpacity(systemColor(ToolTypes::color(type), m_theme.isDark), 0.85), 10,
                   ratio));
        m_toolIcon->setProperty("symbol", ToolTypes::icon(type));
        m_headline->setText(label(*headline));
    }
    // The headline timer shows only for a running call with a timestamp. Its start is reset only
    // when it changed, so a rebuild with the same call does not restart it.
    const bool timed = running && headline->timestamp.has_value();
    if (timed && m_timer->startTime() != *headline->timestamp)
        m_timer->setStartTime(*headline->timestamp);
    m_timer->setVisible(timed);
    // The count covers both lists; for example, two running and three recent calls read 5.
    m_count->setText(QString::number(m_running.size() + m_recent.size()));
    const QString chevron = m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
    m_chevron->setPixmap(symbol(
        chevron, CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, m_theme.isDark), 9, ratio));
    m_chevron->setProperty("symbol", chevron);
    // Rows and height may have changed, so the list is rebuilt and the bar placed again.
    rebuildList();
    place();
}

void PaneActivityBar::rebuildList()
{
    // Every rebuild deletes all rows and makes new ones; a collapsed card keeps none.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_divider->setVisible(m_expanded);
    m_list->setVisible(m_expanded);
    if (!m_expanded)
        return;
    // Running calls come first, then recent ones, each in the order the feed gave them.
    for (const QList<CockpitToolActivity> *calls : {&m_running, &m_recent}) {
        for (const CockpitToolActivity &call : *calls) {
            QWidget *row = makeRow(call);
            m_listLayout->addWidget(row);
            row->show(); // now, not on the layout's next turn: its dot and timer start with it
        }
    }
}

QWidget *PaneActivityBar::makeRow(const CockpitToolActivity &call)
{
    const qreal ratio = devicePixelRatioF();
    const ToolType type = ToolTypes::from(call.tool);
    const QColor kind = systemColor(ToolTypes::color(type), m_theme.isDark);
    const QFont mono = CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular, true);
    auto *rowWidget = new QWidget(m_list);
    rowWidget->setObjectName(QStringLiteral("activityRow"));
    // Each row carries the call's identity as its callId property, so a row can be matched to its
    // call.
    rowWidget->setProperty("callId", call.identity());
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *mark = new QWidget(rowWidget);
    mark->setFixedWidth(12);
    auto *markLayout = new QHBoxLayout(mark);
    markLayout->setContentsMargins(0, 0, 0, 0);
    // A running call gets a pulsing dot in the accent color and a finished one a faint green
    // check. Both are centered in a 12 px slot, so the labels line up.
    if (call.isRunning) {
        markLayout->addWidget(new PulsingDot(m_theme.accentColor.color(), mark), 0, Qt::AlignCenter);
    } else {
        auto *check = symbolLabel(QStringLiteral("activityRowDone"), mark);
        check->setPixmap(symbol(
            QStringLiteral("checkmark"),
            CVDesignTokens::withOpacity(systemColor(SystemColor::green, m_theme.isDark), 0.5), 7, ratio));
        markLayout->addWidget(check, 0, Qt::AlignCenter);
    }
    row->addWidget(mark);
    auto *icon = symbolLabel(QStringLiteral("activityRowIcon"), rowWidget);
    icon->setPixmap(symbol(ToolTypes::icon(type), CVDesignTokens::withOpacity(kind, 0.7), 9, ratio));
    icon->setProperty("symbol", ToolTypes::icon(type));
    row->addWidget(icon);
    auto *tool = new QLabel(call.tool, rowWidget);
    tool->setObjectName(QStringLiteral("activityRowTool"));
    tool->setFont(mono);
    tool->setStyleSheet(
        QStringLiteral("color: %1;").arg(CVDesignTokens::withOpacity(kind, 0.75).name(QColor::HexArgb)));
    row->addWidget(tool);
    auto *text = new QLabel(label(call), rowWidget);
    text->setObjectName(QStringLiteral("activityRowLabel"));
    text->setFont(mono);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, m_theme.isDark)
                     .name(QColor::HexArgb)));
    row->addWidget(text, 1);
    // A row timer appears only for a running call with a timestamp, and it uses the label's color.
    if (call.isRunning && call.timestamp) {
        auto *timer = new ActivityTimer(
            *call.timestamp, [this] { return clock(); }, rowWidget);
        timer->setStyleSheet(text->styleSheet());
        row->addWidget(timer);
    }
    return rowWidget;
}

void PaneActivityBar::showCard(bool shown)
{
    // Repeated requests for the same state return here, so an animation already under way is not
    // restarted.
    if (shown == m_cardShown)
        return;
    m_cardShown = shown;
    if (shown) {
        // The bar is shown before the fade starts so the fade-in is visible, and raise() puts it
        // above its siblings in the parent.
        QWidget::show();
        raise();
    }
    m_animation->stop();
    graphicsEffect()->setEnabled(true);
    // Starting from the current m_shown lets a reversal in mid-fade continue from where the card
    // is, instead of jumping.
    m_animation->setStartValue(m_shown);
    m_animation->setEndValue(shown ? 1.0 : 0.0);
    m_animation->start();
}

void PaneActivityBar::paintEvent(QPaintEvent *)
{
    // The card's shadow: black at 0.18, about 8 px soft, 2 px down.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Rings are drawn around the card's rectangle moved 2 px down, widest first.
    const QRectF card = QRectF(m_card->geometry()).translated(0, 2);
    constexpr int kSteps = 8;
    for (int i = kSteps; i >= 1; --i) {
        const double spread = i;
        // Each ring's alpha falls as it widens, and the rings overlap inward. i = 1 gives int(0.18
        // * 255 / 8) = 5 and i = 8 gives int(5.7375 / 8) = 0, so the outermost ring adds nothing
        // and the shadow is darkest next to the card.
        painter.setBrush(QColor(0, 0, 0, int(0.18 * 255 / kSteps * (1.0 - (i - 1) / double(kSteps)))));
        painter.drawRoundedRect(card.adjusted(-spread, -spread, spread, spread), 8 + spread, 8 + spread);
    }
}

void PaneActivityBar::place()
{
    auto *host = parentWidget();
    if (!host)
        return;
    // The bar is the card plus kShadowRoom on each side, so the card gets the parent's width less
    // kSidePadding on each side. For a 300 px parent, available is 300 - 12 + 16 = 304. If that is
    // below the cap, x is (300 - 304) / 2 = -2, and the card, inset kShadowRoom inside the bar,
    // starts at 6 px, kSidePadding from the edge.
    const int available = host->width() - 2 * kSidePadding + 2 * kShadowRoom;
    const int width = std::max(0, std::min(kMaxWidth + 2 * kShadowRoom, available));
    const int height = sizeHint().height();
    const int x = (host->width() - width) / 2;
    // It slides in from the top edge.
    const int y = int(-(1.0 - m_shown) * height);
    // y runs from -height when hidden (m_shown 0) to 0 when fully shown; at m_shown 0.5 the bar
    // sits half above the parent's top edge.
    setGeometry(x, y, width, height);
}

} // namespace corvane

/*
 * Shows the permission broker's pending requests as a floating card at the bottom centre of the
 * parent widget. sync reads the queue, keeps one Card for the front request and sets a "+N" badge
 * for the rest. The Card is rebuilt only when the front request's key changes; otherwise only its
 * agent label is refreshed. relayout sizes the card to the parent and stacks up to kMaxPeek faded
 * outlines above it for the waiting requests. The HUD re-syncs when the queue changes, when
 * workspaces change, and when the split view model is replaced, and it re-lays out when the parent
 * resizes, through an event filter on the parent.
 */
#include "Views/ApprovalHUD.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Services/PermissionHookService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/TextPreviewBlock.h"

namespace corvane {

namespace {
const QColor kOrange(255, 149, 0);
constexpr double kRadius = 10;

// Takes the colour by value and returns a copy whose alpha is a fraction from 0 to 1.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The thick translucent material: the window colour, nearly opaque.
QColor material(const QWidget *widget)
{
    return withAlpha(widget->palette().color(QPalette::Window), 0.96);
}

// Scales the size by the design tokens' zoom, so 11 points at zoom 1.5 becomes 16.5 points.
QFont sized(QFont font, double points, QFont::Weight weight)
{
    font.setPointSizeF(points * CVDesignTokens::shared().zoom());
    font.setWeight(weight);
    return font;
}

// The pressed state uses the same colour darkened by a factor of 120. The object name and
// accessible name let the button be found by name.
QPushButton *capsuleButton(const QString &title, const QColor &color, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(title);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(sized(button->font(), 11, QFont::DemiBold));
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 11px;"
                                         " padding: 5px 12px; } QPushButton:pressed { background: %2; }")
                              .arg(color.name(), color.darker(120).name()));
    return button;
}
} // namespace

// The front card: what the tool wants to do, and the three answers.
class ApprovalHUD::Card : public QWidget
{
public:
    // Each button's lambda captures the request by value, so a click answers exactly the request
    // this card was built for, even after the queue has moved on.
    Card(PermissionHookService &broker, const PermissionHookService::PermissionRequest &request,
         const QString &agentLabel, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("approvalCard"));
        setAccessibleName(request.toolName + QStringLiteral(" needs permission"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);

        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        auto *icon = new QLabel(this);
        icon->setPixmap(SymbolIcon::icon(QStringLiteral("lock.shield"), kOrange).pixmap(18, 18));
        header->addWidget(icon, 0, Qt::AlignTop);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(1);
        auto *title = new QLabel(request.toolName + QStringLiteral(" needs permission"), this);
        title->setObjectName(QStringLiteral("approvalTitle"));
        title->setFont(sized(font(), 12, QFont::DemiBold));
        // Kept so that setAgentLabel can change the text in place without rebuilding the card.
        m_agent = new QLabel(agentLabel, this);
        QLabel *agent = m_agent;
        agent->setObjectName(QStringLiteral("approvalAgent"));
        agent->setFont(sized(font(), 10, QFont::Normal));
        agent->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
        titles->addWidget(title);
        titles->addWidget(agent);
        header->addLayout(titles, 1);
        column->addLayout(header);

        const std::optional<QString> summary = request.inputSummary();
        // With no summary or an empty one, m_summary stays null and heightFor skips sizing it.
        if (summary && !summary->isEmpty()) {
            m_summary = new QScrollArea(this);
            m_summary->setObjectName(QStringLiteral("approvalSummary"));
            m_summary->setAccessibleName(QStringLiteral("Request details"));
            m_summary->setWidgetResizable(true);
            m_summary->setFrameShape(QFrame::NoFrame);
            // The card sets the width through heightFor, so only vertical scrolling is allowed.
            m_summary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_summary->setStyleSheet(
                QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: rgba(0,0,0,46);"
                               " border-radius: 6px; }"));
            // A bounded preview: a megabyte written by an agent would take seconds to lay out.
            m_summaryText = new TextPreviewBlock(*summary, request.toolName + QStringLiteral(" details"));
            m_summaryText->setContentsMargins(8, 8, 8, 8);
            QLabel *preview = m_summaryText->previewLabel();
            preview->setObjectName(QStringLiteral("approvalSummaryText"));
            QFont mono = CVFont::monoSmall();
            mono.setPointSizeF(11 * CVDesignTokens::shared().zoom());
            preview->setFont(mono);
            m_summary->setWidget(m_summaryText);
            column->addWidget(m_summary);
        }

        auto *actions = new QHBoxLayout;
        actions->setSpacing(8);
        auto *deny = capsuleButton(QStringLiteral("Deny"), QColor::fromRgbF(0.80f, 0.27f, 0.24f),
                                   QStringLiteral("approvalDeny"), this);
        auto *always = capsuleButton(QStringLiteral("Always allow"), QColor::fromRgbF(0.38f, 0.38f, 0.38f),
                                     QStringLiteral("approvalAlways"), this);
        // The tooltip is set before the storable check; when the scope cannot be stored, the same
        // text moves to the Allow Once button instead.
        always->setToolTip(request.alwaysScopeLinkLabel());
        auto *once = capsuleButton(QStringLiteral("Allow Once"), QColor::fromRgbF(0.18f, 0.78f, 0.43f),
                                   QStringLiteral("approvalAllowOnce"), this);
        // A command that may run any program is only ever allowed once; the hover says why.
        if (!request.alwaysScope().isStorable()) {
            always->hide();
            once->setToolTip(request.alwaysScopeLinkLabel());
        }
        actions->addWidget(deny);
        actions->addStretch(1);
        actions->addWidget(always);
        actions->addWidget(once);
        column->addLayout(actions);

        // The broker acts only on a request still queued, so a late click does nothing.
        QPointer<PermissionHookService> target = &broker;
        connect(deny, &QPushButton::clicked, this, [target, request] {
            if (target)
                target->deny(request);
        });
        connect(always, &QPushButton::clicked, this, [target, request] {
            if (target)
                target->alwaysAllow(request);
        });
        connect(once, &QPushButton::clicked, this, [target, request] {
            if (target)
                target->approve(request);
        });
    }

    // sync calls this on every queue or workspace change, and comparing first skips a redundant
    // text update.
    void setAgentLabel(const QString &label)
    {
        if (m_agent->text() != label)
            m_agent->setText(label);
    }

    // Lays the card out for a width: short summaries show whole, long ones scroll.
    int heightFor(int width, int maxSummaryHeight)
    {
        if (m_summary) {
            const int natural = m_summaryText->heightForWidth(width - 24);
            m_summary->setFixedHeight(std::min(natural, maxSummaryHeight));
        }
        setFixedWidth(width);
        return std::max(layout()->totalHeightForWidth(width), layout()->totalMinimumSize().height());
    }

protected:
    // The half-pixel inset puts the 1 px pen on pixel centres, so the border is not clipped at the
    // widget's edges.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(withAlpha(kOrange, 0.55), 1));
        painter.setBrush(material(this));
        painter.drawRoundedRect(box, kRadius, kRadius);
    }

private:
    QLabel *m_agent = nullptr;
    QScrollArea *m_summary = nullptr;
    TextPreviewBlock *m_summaryText = nullptr;
};

// parent is dereferenced, so it must not be null.
ApprovalHUD::ApprovalHUD(AppState &appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("approvalHUD"));
    setAccessibleName(QStringLiteral("Permission requests"));
    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("approvalBadge"));
    m_badge->setFont(sized(font(), 10, QFont::Bold));
    m_badge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 8px; padding: 3px 7px;")
                               .arg(kOrange.name()));
    m_badge->hide();
    // The filter lets parent resizes trigger relayout.
    parent->installEventFilter(this);
    connect(appState.terminalPermissionBroker(), &PermissionHookService::pendingRequestsChanged, this,
            &ApprovalHUD::sync);
    // A pane renamed, moved or closed: the agent's label may read differently.
    const auto watchPanes = [this] {
        // The model may be null; then the HUD only syncs. UniqueConnection keeps repeated calls on
        // the same model from connecting twice.
        if (ClaudeTerminalSplitViewModel *model = m_appState.claudeTerminalSplitVM())
            connect(model, &ClaudeTerminalSplitViewModel::workspacesChanged, this, &ApprovalHUD::sync,
                    Qt::UniqueConnection);
        sync();
    };
    // When the view model is replaced, the new one is hooked up and the labels are read again.
    connect(&appState, &AppState::claudeTerminalSplitVMChanged, this, watchPanes);
    watchPanes();
    sync();
}

// Clamps extra to the range 0 to kMaxPeek and lists the depths in descending order. For example,
// extra 2 gives {2, 1} and a negative extra gives an empty list. The descending order makes
// paintEvent draw the farthest outline first.
QList<int> ApprovalHUD::peekDepths(int extra)
{
    QList<int> depths;
    for (int d = std::min(kMaxPeek, std::max(0, extra)); d >= 1; --d)
        depths << d;
    return depths;
}

// Matches each pane's brace-less id against agentId without regard to case. The label has one of
// four forms: "name · folder", the name alone, the folder alone, or "Agent". A pane named Review
// at /src/app gives "Review · app". With no model or no matching pane, it returns the id's first 8
// characters.
QString ApprovalHUD::agentLabel(const ClaudeTerminalSplitViewModel *model, const QString &agentId)
{
    if (model) {
        for (const ClaudeTerminalSplitViewModel::Workspace &workspace : model->workspaces()) {
            for (const ClaudeTerminalSplitViewModel::Pane &pane : workspace.panes) {
                if (pane.id.toString(QUuid::WithoutBraces).compare(agentId, Qt::CaseInsensitive) != 0)
                    continue;
                const QString folder = pane.repoPath ? QFileInfo(*pane.repoPath).fileName() : QString();
                if (!pane.name.isEmpty())
                    return folder.isEmpty() ? pane.name : pane.name + QStringLiteral(" \u00b7 ") + folder;
                return folder.isEmpty() ? QStringLiteral("Agent") : folder;
            }
        }
    }
    return agentId.left(8);
}

// Leaves 200 px for the rest of the card and clamps the result to between 120 and 560. For
// example, 500 gives 300, 250 gives 120 and 1000 gives 560.
int ApprovalHUD::maxSummaryHeight(int availableHeight)
{
    return std::clamp(availableHeight - 200, 120, 560);
}

QWidget *ApprovalHUD::frontCard() const
{
    return m_card;
}

// With an empty queue, it deletes the card (data() may be null, and deleting null does nothing),
// resets the key and hides the HUD.
void ApprovalHUD::sync()
{
    const QList<PermissionHookService::PermissionRequest> &queue =
        m_appState.terminalPermissionBroker()->pendingRequests();
    if (queue.isEmpty()) {
        delete m_card.data();
        m_cardKey = 0;
        hide();
        return;
    }
    const PermissionHookService::PermissionRequest &front = queue.first();
    const QString label = agentLabel(m_appState.claudeTerminalSplitVM(), front.agentId);
    // A new Card is built only when the front request changes, so a relabel keeps the same widget
    // along with its scroll position.
    if (!m_card || m_cardKey != front.key) {
        delete m_card.data();
        m_card = new Card(*m_appState.terminalPermissionBroker(), front, label, this);
        m_cardKey = front.key;
        m_card->show();
    } else {
        m_card->setAgentLabel(label);
    }
    // The badge text is updated even when it will be hidden; it shows only when at least one
    // request waits behind the front one.
    m_extra = int(queue.size()) - 1;
    m_badge->setText(QStringLiteral("+") + QString::number(m_extra));
    m_badge->setAccessibleName(QStringLiteral("%1 more waiting").arg(m_extra));
    m_badge->setVisible(m_extra >= 1);
    // Geometry is set before show and raise, so the first paint already has the right size.
    relayout();
    show();
    raise();
}

void ApprovalHUD::relayout()
{
    if (!m_card || !parentWidget())
        return;
    const QRect area = parentWidget()->rect();
    const int width = std::max(200, std::min(kMaxWidth, area.width() - 2 * kPadding));
    const int cardHeight = m_card->heightFor(width, maxSummaryHeight(area.height()));
    const QList<int> depths = peekDepths(m_extra);
    const int lift = kPeekStep * int(depths.size());
    const int badgeLift = m_extra >= 1 ? 6 + lift : 0;
    const int top = std::max(lift, badgeLift);
    // The width is the parent's width minus padding on both sides, capped at kMaxWidth and at
    // least 200. The HUD is tall enough for the card plus top, the band above it for peeks and the
    // badge, and its card bottom sits kPadding above the parent's bottom edge. With 3 extra
    // requests and kMaxPeek at least 3, lift is 3 * kPeekStep and top is 6 + lift.
    setGeometry((area.width() - width) / 2, area.height() - kPadding - cardHeight - top, width, cardHeight + top);
    m_card->setGeometry(0, top, width, cardHeight);
    m_card->layout()->activate();
    m_peekRects.clear();
    // Each outline is inset 10*d on both sides and raised d*kPeekStep above the card. It is as
    // tall as the card, so the card, a child painted over the HUD, leaves only its top strip
    // visible.
    for (int d : depths)
        m_peekRects << QRect(10 * d, top - d * kPeekStep, width - 20 * d, cardHeight > 0 ? cardHeight : kDefaultPeekHeight);
    m_badge->adjustSize();
    // Right-aligns the badge 6 px from the edge at the top of the band.
    m_badge->move(width - 6 - m_badge->width(), top - badgeLift);
    m_badge->raise();
    update();
}

// Reacts only to the parent's resizes and never consumes the event.
bool ApprovalHUD::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

// Because peekDepths lists the depths in descending order, depth equals size - i. Opacity falls
// with depth: 0.7 at depth 1 and 0.4 at depth 2.
void ApprovalHUD::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < m_peekRects.size(); ++i) {
        const int depth = int(m_peekRects.size() - i);
        painter.setOpacity(1.0 - 0.3 * depth);
        painter.setPen(QPen(withAlpha(kOrange, 0.35), 1));
        painter.setBrush(material(this));
        painter.drawRoundedRect(QRectF(m_peekRects[i]).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }
}

} // namespace corvane

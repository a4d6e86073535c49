/*
 * Builds the sidebar's agent list from the presence store's agents and the caller's Inputs. The
 * static helpers keep only agents with a live pane, turn an agent's state into waiting when it is
 * in the waiting set, sort waiting agents first and then by label, and bucket them by workspace.
 * rebuild turns those groups into header labels and PresenceRow buttons. A store change, or an
 * Inputs value that differs from the current one, tears the rows down and builds them again. A row
 * click forwards its agent id to onSelect.
 */
#include "Views/Presence/AgentPresenceHUD.h"

#include <algorithm>

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Models/CodingAgent.h"
#include "ViewModels/PresenceStore.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/HoverButton.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {

const QColor kOrange(255, 149, 0);
const QColor kRed(255, 59, 48);

// One agent: avatar with its status dot, label, and the state text on the right.
class PresenceRow : public HoverButton
{
public:
    // The accessible name joins the label with the same detail text that is painted on the right,
    // so the spoken state matches the drawn one. The fixed 30 px height centres the 20 px avatar
    // with 5 px above and below.
    PresenceRow(const AgentPresence &agent, PresenceState state, bool active, int indent, QWidget *parent)
        : HoverButton(parent),
          m_indent(indent),
          m_agent(agent),
          m_state(state),
          m_active(active),
          m_coding(CodingAgent::resolve(agent.agentKind, QString()))
    {
        setObjectName(QStringLiteral("presenceRow-") + agent.agentId);
        setAccessibleName(agent.label + QStringLiteral(", ") + AgentPresenceHUD::detail(agent, state));
        setToolTip(agent.label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor text = palette().color(QPalette::WindowText);
        QColor secondary = text;
        secondary.setAlphaF(0.6f);
        const QRectF card = QRectF(rect()).adjusted(m_indent, 0, 0, 0);
        // Both the red fill for waiting agents and the hover overlay use the card rect shifted
        // right by the indent, so indented rows under headers highlight only their own area.
        if (m_state == PresenceState::waiting) {
            QColor fill = kRed;
            fill.setAlphaF(0.12f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(card, 6, 6);
        }
        if (hovering()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 20));
            painter.drawRoundedRect(card, 6, 6);
        }
        // Avatar: the agent's icon on a tinted circle, ringed red while it waits.
        const QRectF avatar(m_indent + 8, (height() - 20) / 2.0, 20, 20);
        QColor tint = m_coding.accent;
        tint.setAlphaF(0.15f);
        painter.setBrush(tint);
        painter.setPen(m_state == PresenceState::waiting ? QPen(kRed, 1.5) : Qt::NoPen);
        painter.drawEllipse(avatar.adjusted(0.75, 0.75, -0.75, -0.75));
        // Template icons come from SymbolIcon::icon with a 4 px inset, and other icons from
        // SymbolIcon::asset with 2.5 px. Both are tinted with the agent's accent colour.
        const double inset = m_coding.isTemplateIcon ? 4 : 2.5;
        const QIcon icon = m_coding.isTemplateIcon ? SymbolIcon::icon(m_coding.icon, m_coding.accent)
                                                   : SymbolIcon::asset(m_coding.icon, m_coding.accent);
        icon.paint(&painter, avatar.adjusted(inset, inset, -inset, -inset).toRect());
        // The avatar's right edge is indent + 28, so the 7 px dot starts at indent + 25 and
        // overhangs the avatar's bottom-right corner by 2 px. Its window-coloured pen cuts it out
        // from the circle.
        const QRectF dot(avatar.right() - 5 + 2, avatar.bottom() - 5 + 2, 7, 7);
        painter.setBrush(AgentPresenceHUD::statusColor(m_state, secondary));
        painter.setPen(QPen(palette().color(QPalette::Window), 1.5));
        painter.drawEllipse(dot);

        // The detail text is measured first and right-aligned 8 px from the edge. The label gets
        // only the width that is left over.
        const QString detailText = AgentPresenceHUD::detail(m_agent, m_state);
        QFont detailFont = CVDesignTokens::systemFont(10, CVDesignTokens::Weight::regular);
        painter.setFont(detailFont);
        const int detailWidth = QFontMetrics(detailFont).horizontalAdvance(detailText);
        const QRectF detailRect(width() - 8 - detailWidth, 0, detailWidth, height());
        painter.setPen(AgentPresenceHUD::detailColor(m_state, secondary));
        painter.drawText(detailRect, Qt::AlignVCenter | Qt::AlignRight, detailText);

        QFont labelFont = CVDesignTokens::systemFont(11, CVDesignTokens::Weight::medium);
        painter.setFont(labelFont);
        QColor labelColor = text;
        // Labels of agents that are not the active agent are dimmed to 60 % alpha.
        if (!m_active)
            labelColor.setAlphaF(0.6f);
        painter.setPen(labelColor);
        // Example: width 240, indent 0 and detail width 60 give detailRect.left = 172. The
        // avatar's right edge is 28, so the label starts at 36 and is 172 − 6 − 28 − 8 = 130 px
        // wide, and longer labels are elided to fit.
        const QRectF labelRect(avatar.right() + 8, 0, detailRect.left() - 6 - avatar.right() - 8, height());
        painter.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(labelFont).elidedText(m_agent.label, Qt::ElideRight, int(labelRect.width())));
    }

private:
    int m_indent;
    AgentPresence m_agent;
    PresenceState m_state;
    bool m_active;
    CodingAgent m_coding;
};

} // namespace

// Connecting agentsChanged rebuilds the list on every store change. The initial rebuild makes the
// widget match the store at once and hides it when nothing passes the filter.
AgentPresenceHUD::AgentPresenceHUD(const PresenceStore &store, QWidget *parent)
    : QWidget(parent),
      m_store(store)
{
    setObjectName(QStringLiteral("agentPresenceList"));
    setAccessibleName(QStringLiteral("Agents"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(8, 4, 8, 0);
    m_layout->setSpacing(2);
    connect(&store, &PresenceStore::agentsChanged, this, &AgentPresenceHUD::rebuild);
    rebuild();
}

void AgentPresenceHUD::setInputs(const Inputs &inputs)
{
    // Inputs uses a defaulted ==, so pushing identical inputs again skips the whole teardown and
    // rebuild.
    if (inputs == m_inputs)
        return;
    m_inputs = inputs;
    rebuild();
}

// Matching is case-insensitive because both the pane ids and the agent ids are lowered. Agents
// without a live pane are dropped, and the input order is kept.
QList<AgentPresence> AgentPresenceHUD::visible(const QList<AgentPresence> &agents, const QSet<QString> &livePaneIds)
{
    QSet<QString> live;
    for (const QString &id : livePaneIds)
        live.insert(id.toLower());
    QList<AgentPresence> kept;
    for (const AgentPresence &agent : agents) {
        if (live.contains(agent.agentId.toLower()))
            kept.append(agent);
    }
    return kept;
}

PresenceState AgentPresenceHUD::displayState(const AgentPresence &agent, const QSet<QString> &waitingAgentIds)
{
    // The waiting set overrides whatever state the store holds. The lookup uses the lowered agent
    // id, so the set must hold lower-case ids.
    return waitingAgentIds.contains(agent.agentId.toLower()) ? PresenceState::waiting : agent.state;
}

QList<AgentPresenceHUD::HUDGroup> AgentPresenceHUD::grouped(const QList<AgentPresence> &agents, const Inputs &inputs)
{
    QList<AgentPresence> sorted = visible(agents, inputs.livePaneIds);
    // The sort is stable, with waiting agents before the rest and then QString ordering by UTF-16
    // code. Example: waiting "b", then "a" and "A", sorts to b, A, a. Equal labels keep the order
    // they had before.
    std::ranges::stable_sort(sorted, [&inputs](const AgentPresence &a, const AgentPresence &b) {
        const bool aWaits = displayState(a, inputs.waitingAgentIds) == PresenceState::waiting;
        const bool bWaits = displayState(b, inputs.waitingAgentIds) == PresenceState::waiting;
        if (aWaits != bWaits)
            return aWaits;
        return a.label < b.label; // by character code: upper case first
    });
    QHash<QString, QList<AgentPresence>> buckets;
    for (const AgentPresence &agent : sorted)
        buckets[inputs.paneWorkspace.value(agent.agentId.toLower(), kOtherGroup)].append(agent);
    QList<HUDGroup> groups;
    // Groups follow workspaceOrder, and a missing name falls back to "Workspace". Buckets for
    // workspaces absent from that order are never appended, so their agents do not show.
    // kOtherGroup is skipped here so that it is added exactly once, at the end.
    for (const QString &id : inputs.workspaceOrder) {
        const QList<AgentPresence> bucket = buckets.value(id);
        if (!bucket.isEmpty() && id != kOtherGroup)
            groups.append({id, inputs.workspaceNames.value(id, QStringLiteral("Workspace")), bucket});
    }
    if (const QList<AgentPresence> other = buckets.value(kOtherGroup); !other.isEmpty())
        groups.append({kOtherGroup, QStringLiteral("Other"), other});
    return groups;
}

bool AgentPresenceHUD::isActive(const QString &groupId, const QString &activeWorkspaceId)
{
    // An empty active id never matches, and the comparison ignores case. rebuild uses this both
    // for group ids against the active workspace and for agent ids against the active agent.
    return !activeWorkspaceId.isEmpty() && groupId.compare(activeWorkspaceId, Qt::CaseInsensitive) == 0;
}

QString AgentPresenceHUD::detail(const AgentPresence &agent, PresenceState state)
{
    switch (state) {
    case PresenceState::working:
        // A working agent with a current tool shows it in parentheses, for example "running
        // (Bash)". Without a tool it shows plain "running".
        return agent.currentTool ? QStringLiteral("running (") + *agent.currentTool + QLatin1Char(')')
                                 : QStringLiteral("running");
    case PresenceState::waiting:
        return QStringLiteral("Waiting for response");
    case PresenceState::done:
        return QStringLiteral("done");
    case PresenceState::crashed:
        return QStringLiteral("crashed");
    case PresenceState::ended:
        return QStringLiteral("ended");
    }
    // This is reached only for a value outside the listed enumerators.
    return {};
}

QColor AgentPresenceHUD::statusColor(PresenceState state, const QColor &secondary)
{
    QColor dimmed = secondary;
    // Done and ended dots use half the secondary alpha. Example: a secondary at 0.6 gives a dot at
    // 0.3.
    dimmed.setAlphaF(secondary.alphaF() * 0.5f);
    switch (state) {
    case PresenceState::working:
        return kOrange;
    case PresenceState::waiting:
    case PresenceState::crashed:
        return kRed;
    case PresenceState::done:
    case PresenceState::ended:
        break;
    }
    return dimmed;
}

// Unlike statusColor, a crashed agent's text stays in the secondary colour; only its dot turns
// red.
QColor AgentPresenceHUD::detailColor(PresenceState state, const QColor &secondary)
{
    switch (state) {
    case PresenceState::working:
        return kOrange;
    case PresenceState::waiting:
        return kRed;
    case PresenceState::done:
    case PresenceState::crashed:
    case PresenceState::ended:
        break;
    }
    return secondary;
}

void AgentPresenceHUD::rebuild()
{
    m_groups = grouped(m_store.agents().values(), m_inputs);
    // Later: the row being clicked may be the one that asked for this rebuild.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // Deleting the layout item leaves the widget itself to its deleteLater.
        delete item;
    }
    // Headers appear only when there is more than one group. With a single group the rows get no
    // 12 px indent.
    const bool headers = m_groups.size() > 1;
    for (const HUDGroup &group : std::as_const(m_groups)) {
        if (headers) {
            auto *header = new QLabel(group.name, this);
            header->setObjectName(QStringLiteral("presenceGroup-") + group.id);
            header->setFont(CVDesignTokens::systemFont(9, CVDesignTokens::Weight::semibold));
            header->setContentsMargins(8, 7, 8, 3);
            QColor color = palette().color(QPalette::WindowText);
            // A group header is dimmed to 45 % alpha unless its workspace is the active one.
            if (!isActive(group.id, m_inputs.activeWorkspaceId))
                color.setAlphaF(0.45f);
            header->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
            m_layout->addWidget(header);
        }
        for (const AgentPresence &agent : group.agents) {
            const bool active = isActive(agent.agentId, m_inputs.activeAgentId);
            auto *row =
                new PresenceRow(agent, displayState(agent, m_inputs.waitingAgentIds), active, headers ? 12 : 0, this);
            const QString id = agent.agentId;
            // The lambda captures the id by value. It calls a copy of onSelect, so the call goes
            // on even if the callback replaces onSelect meanwhile.
            connect(row, &QAbstractButton::clicked, this, [this, id] {
                if (onSelect) {
                    const auto callback = onSelect;
                    callback(id);
                }
            });
            m_layout->addWidget(row);
        }
    }
    // The widget is hidden when no agent passes the filter. rebuilt is emitted after the groups
    // and rows are final.
    setVisible(!m_groups.isEmpty());
    Q_EMIT rebuilt();
}

} // namespace corvane

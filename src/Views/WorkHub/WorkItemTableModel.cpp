/*
 * Maps work items onto the tickets table and paints the hub's colours and glyphs. The WorkHubLook
 * helpers turn signals, status buckets, review decisions and ticket sources into system colours or
 * small icons. WorkItemTableModel holds a flat list and answers each cell from its row's item and
 * the column. Every cell calls these helpers, so the colours follow the model's dark flag. That
 * flag is fixed when the model is constructed.
 */
#include "Views/WorkHub/WorkItemTableModel.h"

#include <QPainter>
#include <QPixmap>

#include "Models/ToolType.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace WorkHubLook {

QColor signalColor(WorkItemSignal signal, bool isDark)
{
    switch (signal) {
    case WorkItemSignal::readyToMerge:
        return systemColor(SystemColor::green, isDark);
    case WorkItemSignal::changesRequested:
        return systemColor(SystemColor::orange, isDark);
    case WorkItemSignal::staleBranch:
        return systemColor(SystemColor::yellow, isDark);
    case WorkItemSignal::aheadOfRemote:
        return systemColor(SystemColor::blue, isDark);
    case WorkItemSignal::noBranch:
    case WorkItemSignal::inProgress:
        break;
    }
    // noBranch and inProgress, and any value not listed above, fall through to the secondary text
    // colour instead of a signal hue.
    return CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, isDark);
}

QColor statusColor(TicketStatusBucket bucket, bool isDark)
{
    switch (bucket) {
    case TicketStatusBucket::inProgress:
        return systemColor(SystemColor::blue, isDark);
    case TicketStatusBucket::inReview:
        return systemColor(SystemColor::orange, isDark);
    case TicketStatusBucket::done:
        return systemColor(SystemColor::green, isDark);
    case TicketStatusBucket::todo:
    case TicketStatusBucket::unknown:
        break;
    }
    return CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, isDark);
}

std::optional<QColor> reviewDotColor(PullRequestInfo::ReviewDecision decision, bool isDark)
{
    switch (decision) {
    case PullRequestInfo::ReviewDecision::approved:
        return systemColor(SystemColor::green, isDark);
    case PullRequestInfo::ReviewDecision::changesRequested:
        return systemColor(SystemColor::orange, isDark);
    case PullRequestInfo::ReviewDecision::reviewRequired:
        return systemColor(SystemColor::yellow, isDark);
    case PullRequestInfo::ReviewDecision::none:
        break;
    }
    // A none decision yields no colour, and data() then returns an invalid variant for
    // kReviewDotRole.
    return std::nullopt;
}

QIcon sourceGlyph(TicketSource source, bool isDark)
{
    // The pixmap is 28 device pixels at ratio 2, so it measures 14 × 14 logical units, and the
    // rect and text below are drawn in those units. Jira is blue and every other source is purple.
    QPixmap pixmap(28, 28);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(systemColor(source == TicketSource::jira ? SystemColor::blue : SystemColor::purple, isDark));
    painter.drawRoundedRect(QRectF(0, 0, 14, 14), 3, 3);
    painter.setPen(Qt::white);
    painter.setFont(CVDesignTokens::systemFont(9, CVDesignTokens::Weight::bold));
    painter.drawText(QRectF(0, 0, 14, 14), Qt::AlignCenter,
                     source == TicketSource::jira ? QStringLiteral("J") : QStringLiteral("L"));
    return QIcon(pixmap);
}

} // namespace WorkHubLook

WorkItemTableModel::WorkItemTableModel(bool isDark, QObject *parent) : QAbstractTableModel(parent), m_isDark(isDark)
{
}

// Any difference at all resets the whole model rather than signalling changed rows, so the
// equality check is the only thing that spares an unchanged refresh.
void WorkItemTableModel::setItems(const QList<WorkItem> &items)
{
    if (items == m_items)
        return;
    beginResetModel();
    m_items = items;
    endResetModel();
}

// A linear scan that returns the first row whose id matches.
int WorkItemTableModel::rowOf(const QString &id) const
{
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).id == id)
            return row;
    }
    return -1;
}

// A flat table: any valid parent has no children, so both counts are zero under it.
int WorkItemTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

int WorkItemTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant WorkItemTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // signalColumn has no case here and falls to the default, so the icon column's header is an
    // empty string.
    switch (section) {
    case ticketColumn:
        return QStringLiteral("Ticket");
    case titleColumn:
        return QStringLiteral("Title");
    case statusColumn:
        return QStringLiteral("Status");
    case branchColumn:
        return QStringLiteral("Branch");
    case prColumn:
        return QStringLiteral("PR");
    default:
        return QString();
    }
}

QVariant WorkItemTableModel::data(const QModelIndex &index, int role) const
{
    // Rejects rows past the end, which can happen if a view asks with an index from before a
    // reset.
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const WorkItem &item = m_items.at(index.row());
    // kIdRole is answered for every column before the column switch, so any cell of a row gives
    // that row's id.
    if (role == kIdRole)
        return item.id;
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_isDark);
    const QColor tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, m_isDark);
    const auto primary = item.primarySignal();
    switch (index.column()) {
    case signalColumn:
        // Items with no primary signal leave this column blank for every role.
        if (!primary)
            return {};
        if (role == Qt::DecorationRole)
            return SymbolIcon::icon(systemImage(*primary), WorkHubLook::signalColor(*primary, m_isDark));
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return label(*primary);
        return {};
    case ticketColumn:
        if (role == Qt::DisplayRole)
            return item.key;
        if (role == Qt::DecorationRole)
            return WorkHubLook::sourceGlyph(item.source, m_isDark);
        if (role == Qt::FontRole)
            return CVDesignTokens::systemFont(12, CVDesignTokens::Weight::semibold, true);
        if (role == Qt::ToolTipRole)
            return item.sourceLabel();
        return {};
    case titleColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return item.title;
        if (role == Qt::FontRole)
            return CVDesignTokens::systemFont(12, CVDesignTokens::Weight::regular);
        return {};
    case statusColumn:
        if (role == Qt::DisplayRole)
            return item.statusLabel;
        if (role == Qt::ForegroundRole)
            return WorkHubLook::statusColor(item.statusBucket, m_isDark);
        // The status pill's background is the same status colour at 15% opacity behind its text.
        if (role == Qt::BackgroundRole)
            return CVDesignTokens::withOpacity(WorkHubLook::statusColor(item.statusBucket, m_isDark), 0.15);
        if (role == Qt::FontRole)
            return CVDesignTokens::systemFont(11, CVDesignTokens::Weight::medium);
        return {};
    case branchColumn:
        if (role == Qt::DisplayRole)
            return item.branch ? item.branch->name : QStringLiteral("—");
        if (role == Qt::DecorationRole && item.branch)
            return SymbolIcon::icon(QStringLiteral("arrow.triangle.branch"), secondary);
        if (role == Qt::ForegroundRole && !item.branch)
            return tertiary;
        if (role == Qt::FontRole)
            return CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular, item.branch.has_value());
        return {};
    case prColumn:
        if (role == Qt::DisplayRole)
            return item.pullRequest ? u'#' + QString::number(item.pullRequest->number) : QStringLiteral("—");
        if (role == Qt::DecorationRole && item.pullRequest)
            return SymbolIcon::icon(QStringLiteral("pr"), secondary);
        if (role == Qt::ForegroundRole && !item.pullRequest)
            return tertiary;
        if (role == Qt::FontRole)
            return CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular, item.pullRequest.has_value());
        // The custom role gives the delegate the review dot's colour, or an invalid variant when
        // no dot should be drawn.
        if (role == kReviewDotRole && item.pullRequest) {
            const auto dot = WorkHubLook::reviewDotColor(item.pullRequest->reviewDecision, m_isDark);
            return dot ? QVariant(*dot) : QVariant();
        }
        if (role == Qt::ToolTipRole && item.pullRequest)
            return item.pullRequest->repoFullName;
        return {};
    default:
        return {};
    }
}

} // namespace corvane

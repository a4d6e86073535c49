#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QList>

#include "Models/WorkHubModels.h"

namespace corvane {

// The work hub's colours and glyphs, from the system palette.
namespace WorkHubLook {
QColor signalColor(WorkItemSignal signal, bool isDark);
QColor statusColor(TicketStatusBucket bucket, bool isDark);
// None for a decision that draws no dot.
std::optional<QColor> reviewDotColor(PullRequestInfo::ReviewDecision decision, bool isDark);
// "J" on blue or "L" on purple, 14 × 14.
QIcon sourceGlyph(TicketSource source, bool isDark);
} // namespace WorkHubLook

// The tickets table's rows: one per work item, identified by its id. Setting an equal list
// changes nothing, so the view keeps its selection and scroll position.
class WorkItemTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        signalColumn,
        ticketColumn,
        titleColumn,
        statusColumn,
        branchColumn,
        prColumn,
        columnCount_,
    };
    static constexpr int kIdRole = Qt::UserRole + 1;
    static constexpr int kReviewDotRole = Qt::UserRole + 2;

    explicit WorkItemTableModel(bool isDark, QObject *parent = nullptr);

    void setItems(const QList<WorkItem> &items);
    const QList<WorkItem> &items() const { return m_items; }
    // The row of an item id; -1 when absent.
    int rowOf(const QString &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<WorkItem> m_items;
    bool m_isDark;
};

} // namespace corvane

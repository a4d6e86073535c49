/*
 * A flat orange "Update" button, visible only while the UpdaterService reports an available update
 * and carrying the updater's tooltip. Clicking runs checkForUpdates; refresh reruns whenever
 * availability or the latest version changes.
 */
#include "Views/Feedback/UpdateBadge.h"

#include <QBoxLayout>
#include <QLabel>

#include "Services/UpdaterService.h"

namespace corvane {

UpdateBadge::UpdateBadge(UpdaterService &updater, QWidget *parent) : QPushButton(QStringLiteral("Update"), parent), m_updater(updater)
{
    setObjectName(QStringLiteral("updateBadge"));
    setAccessibleName(QStringLiteral("Update"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton#updateBadge { color: orange; border: 1px solid orange; border-radius: 8px; "
                                 "padding: 1px 8px; font-size: 11px; }"));
    connect(this, &QPushButton::clicked, &m_updater, &UpdaterService::checkForUpdates);
    connect(&m_updater, &UpdaterService::updateAvailableChanged, this, &UpdateBadge::refresh);
    connect(&m_updater, &UpdaterService::latestVersionChanged, this, &UpdateBadge::refresh);
    refresh();
}

void UpdateBadge::refresh()
{
    setVisible(m_updater.updateAvailable());
    setToolTip(m_updater.badgeToolTip());
}

UpdateBadge *UpdateBadge::attachBeside(QLabel *versionLabel, UpdaterService &updater)
{
    QWidget *owner = versionLabel->parentWidget();
    // The badge is placed beside the label only when the label sits directly in its parent
    // widget's box layout.
    auto *column = qobject_cast<QBoxLayout *>(owner ? owner->layout() : nullptr);
    auto *badge = new UpdateBadge(updater, owner);
    const int index = column ? column->indexOf(versionLabel) : -1;
    // Otherwise the badge is returned unplaced, parented to the label's widget, or to nothing if
    // the label has no parent.
    if (index < 0)
        return badge;
    column->removeWidget(versionLabel);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(versionLabel);
    row->addWidget(badge);
    row->addStretch(1);
    // The row takes the label's old slot, so the column's order is unchanged.
    column->insertLayout(index, row);
    return badge;
}

} // namespace corvane

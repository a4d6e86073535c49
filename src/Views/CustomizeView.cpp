#include "Views/CustomizeView.h"

#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "Services/DriftDetectionService.h"
#include "ViewModels/AppState.h"
#include "Views/DriftView.h"

namespace corvane {

CustomizeView::CustomizeView(AppState &appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("customizeView"));
    setAccessibleName(QStringLiteral("Customize"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&appState, &AppState::currentRepoPathChanged, this, [this] {
        rebuild();
        runDriftCheck();
    });
    rebuild();
}

void CustomizeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    runDriftCheck();
}

void CustomizeView::runDriftCheck()
{
    const QString repo = m_appState.currentRepoPath();
    if (repo.isEmpty())
        return;
    const quint64 generation = ++m_generation;
    m_isDriftRunning = true;
    rebuild();
    QtConcurrent::run(QThreadPool::globalInstance(), [repo] { return DriftDetectionService::check(repo); })
        .then(this, [this, generation](const DriftReport &report) {
            // Only the newest check counts: an older one may be of the previous repository.
            if (generation != m_generation)
                return;
            m_driftReport = report;
            m_isDriftRunning = false;
            rebuild();
            Q_EMIT driftCheckFinished();
        });
}

void CustomizeView::rebuild()
{
    if (m_driftView) {
        // Its re-check button may be the sender.
        m_driftView->hide();
        m_driftView->setParent(nullptr);
        m_driftView->deleteLater();
    }
    m_driftView = new DriftView(m_appState, m_driftReport, m_isDriftRunning, [this] { runDriftCheck(); }, this);
    m_layout->addWidget(m_driftView);
}

} // namespace corvane

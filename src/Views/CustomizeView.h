#pragma once

#include <QPointer>
#include <QWidget>

#include "Models/DriftModels.h"
#include "Views/DriftView.h"

class QVBoxLayout;

namespace corvane {

class AppState;


// The customisation section, for now its "Health" category: runs the drift check of the
// open repository when shown, when the repository changes and on request, and shows the
// report. A check of a repository that is no longer open never replaces the report.
class CustomizeView : public QWidget
{
    Q_OBJECT
public:
    explicit CustomizeView(AppState &appState, QWidget *parent = nullptr);

    const DriftReport &driftReport() const { return m_driftReport; }
    bool isDriftRunning() const { return m_isDriftRunning; }
    DriftView *driftView() const { return m_driftView; }

    void runDriftCheck();

Q_SIGNALS:
    void driftCheckFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    AppState &m_appState;
    DriftReport m_driftReport;
    bool m_isDriftRunning = false;
    quint64 m_generation = 0;
    bool m_shownOnce = false;
    QVBoxLayout *m_layout = nullptr;
    QPointer<DriftView> m_driftView;
};

} // namespace corvane

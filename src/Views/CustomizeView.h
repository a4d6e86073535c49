#pragma once

#include <QPointer>
#include <QWidget>

#include "Models/DriftModels.h"
#include "Views/DriftView.h"

class QButtonGroup;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace corvane {

class AppState;

class DecisionLogView;

// The customisation section, for now its "Health" and "Decisions" categories. It runs the
// drift check of the open repository when shown, when the repository changes and on request,
// and shows the report; a check of a repository that is no longer open never replaces the
// report. The decision log is made when its category is first chosen.
class CustomizeView : public QWidget
{
    Q_OBJECT
public:
    enum class Category
    {
        health,
        decisions
    };

    explicit CustomizeView(AppState &appState, QWidget *parent = nullptr);

    Category category() const { return m_category; }
    void setCategory(Category category);
    DecisionLogView *decisionLogView() const { return m_decisionLogView; }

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
    Category m_category = Category::health;
    QVBoxLayout *m_layout = nullptr;
    QButtonGroup *m_categories = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_healthPage = nullptr;
    QPointer<DriftView> m_driftView;
    DecisionLogView *m_decisionLogView = nullptr;
};

} // namespace corvane

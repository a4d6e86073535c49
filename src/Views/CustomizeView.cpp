/*
 * Builds a panel with two categories: a bar of checkable category buttons sits over a stack of
 * pages, the health page holding a DriftView and the decisions page a DecisionLogView made on
 * first choice. Drift checks run on the global thread pool, and each one bumps m_generation. A
 * result is stored only if its generation still matches; it then clears the running flag, calls
 * rebuild() and emits driftCheckFinished. rebuild() replaces the DriftView as a whole, so the
 * start and end of each check both pass through it. The first show and each repository change
 * start a check.
 */
#include "Views/CustomizeView.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "Services/DriftDetectionService.h"
#include "ViewModels/AppState.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/DecisionLogView.h"
#include "Views/DriftView.h"
#include "Platform/MainThread.h"

namespace corvane {

CustomizeView::CustomizeView(AppState &appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("customizeView"));
    setAccessibleName(QStringLiteral("Customize"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("customizeCategories"));
    auto *row = new QHBoxLayout(bar);
    // Half the pad, by integer division, goes above, below and between the buttons, so a pad of 9
    // would give 4.
    const int pad = CVDesignTokens::shared().px(8);
    row->setContentsMargins(pad, pad / 2, pad, pad / 2);
    row->setSpacing(pad / 2);
    // Button ids are the Category values, so the idClicked handler below can cast the id straight
    // back to a Category.
    m_categories = new QButtonGroup(this);
    const QColor ink =
        CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, appState.currentTheme().isDark);
    // Captures ink, bar and row by reference, so it is only usable while the constructor runs.
    const auto addCategory = [&](Category category, const QString &label, const QString &symbol,
                                 const QString &name) {
        auto *button = new QPushButton(SymbolIcon::icon(symbol, ink), label, bar);
        button->setObjectName(name);
        button->setAccessibleName(label);
        button->setCheckable(true);
        button->setFlat(true);
        m_categories->addButton(button, int(category));
        row->addWidget(button);
    };
    addCategory(Category::health, QStringLiteral("Health"), QStringLiteral("checkmark.shield"),
                QStringLiteral("customizeHealthCategory"));
    addCategory(Category::decisions, QStringLiteral("Decisions"), QStringLiteral("doc.richtext"),
                QStringLiteral("customizeDecisionsCategory"));
    row->addStretch(1);
    column->addWidget(bar);
    column->addWidget(ThemeStyle::divider(this));
    m_pages = new QStackedWidget(this);
    // The health page is made up front, and its layout is kept in m_layout so that each rebuild()
    // can add the new DriftView to it.
    m_healthPage = new QWidget(m_pages);
    m_layout = new QVBoxLayout(m_healthPage);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_healthPage);
    column->addWidget(m_pages, 1);
    // setChecked does not emit idClicked, so this only puts the buttons in step with the default
    // m_category.
    m_categories->button(int(Category::health))->setChecked(true);
    connect(m_categories, &QButtonGroup::idClicked, this, [this](int id) { setCategory(Category(id)); });
    // Rebuilds first, then starts a check; runDriftCheck itself returns without change when the
    // new path is empty.
    connect(&appState, &AppState::currentRepoPathChanged, this, [this] {
        rebuild();
        runDriftCheck();
    });
    // The first DriftView gets an empty report and a false running flag; no check starts until the
    // first show.
    rebuild();
}

void CustomizeView::setCategory(Category category)
{
    m_category = category;
    // Checking the button here keeps the bar in step when the category is set from outside rather
    // than by a click.
    m_categories->button(int(category))->setChecked(true);
    // The decision log is made only once, on the first switch to it, and m_pages owns it.
    if (category == Category::decisions && !m_decisionLogView) {
        m_decisionLogView = new DecisionLogView(m_appState, m_pages);
        m_pages->addWidget(m_decisionLogView);
    }
    // The cast is needed because the two branches of the conditional have different pointer types.
    m_pages->setCurrentWidget(category == Category::decisions ? static_cast<QWidget *>(m_decisionLogView)
                                                              : m_healthPage);
}

void CustomizeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show starts a check; later shows keep whatever report is there.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    runDriftCheck();
}

void CustomizeView::runDriftCheck()
{
    const QString repo = m_appState.currentRepoPath();
    // With no open repository nothing changes: no generation bump, no running flag, no rebuild.
    if (repo.isEmpty())
        return;
    // Check A gets generation 1 and then the repository changes, so check B gets 2; when A ends, 1
    // != 2 and its report is dropped, while B's report is stored.
    const quint64 generation = ++m_generation;
    m_isDriftRunning = true;
    // Rebuilds at once so the DriftView shows the running state before the result arrives.
    rebuild();
    // The worker copies the path by value, so it never reads AppState from the pool thread.
    QtConcurrent::run(QThreadPool::globalInstance(), [repo] {
        return DriftDetectionService::check(repo);
    }).then(MainThread::anchor(), MainThread::guarded(this, [this, generation](const DriftReport &report) {
                // Only the newest check counts: an older one may be of the previous repository.
                if (generation != m_generation)
                    return;
                m_driftReport = report;
                m_isDriftRunning = false;
                rebuild();
                Q_EMIT driftCheckFinished();
            }));
}

void CustomizeView::rebuild()
{
    if (m_driftView) {
        // Its re-check button may be the sender.
        m_driftView->hide();
        // Unparenting takes the old view off the health page at once, so only the new view is laid
        // out, while deleteLater waits until control is back in the event loop.
        m_driftView->setParent(nullptr);
        m_driftView->deleteLater();
    }
    // The new view gets the current report, the running flag and a callback that starts another
    // check.
    m_driftView = new DriftView(
        m_appState, m_driftReport, m_isDriftRunning, [this] { runDriftCheck(); }, m_healthPage);
    m_layout->addWidget(m_driftView);
}

} // namespace corvane

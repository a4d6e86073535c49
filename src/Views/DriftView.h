#pragma once

#include <functional>

#include <QWidget>

#include "Models/DriftModels.h"

namespace corvane {

class AppState;

// The drift check's report of the open repository: a health score with its band, the
// findings with a ready-made request to fix each, and the files that were read. Built
// anew by its host whenever the report or the running flag changes.
class DriftView : public QWidget
{
    Q_OBJECT
public:
    DriftView(AppState &appState, const DriftReport &report, bool isRunning, std::function<void()> onRecheck,
              QWidget *parent = nullptr);

    static QString scoreLabel(int score);
    static QColor scoreColor(int score);
    // The request to the default agent that fixes one finding.
    static QString fixPrompt(const DriftIssue &issue);

private:
    QWidget *header(const QColor &color, bool isRunning, const std::function<void()> &onRecheck);
    QWidget *centredState(const QString &symbol, int symbolSize, const QString &title, const QString &hint);
    QWidget *reportContent(const DriftReport &report, bool isRunning);
    void askClaudeToFix(const DriftIssue &issue);

    AppState &m_appState;
};

} // namespace corvane

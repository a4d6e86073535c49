#pragma once

#include <optional>

#include <QWidget>

class QLabel;

#include "Models/AppTheme.h"
#include "Services/CoordinationReader.h"
#include "Services/PermissionHookService.h"
#include "Services/ProcessStatsService.h"

namespace corvane {

// One agent of the cockpit: label, age, activity, CPU and memory, claims, recent tools,
// last handoff and its pending permission requests with their three answers. Always
// the same height; what does not fit is cut off at the bottom.
class CockpitAgentCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 210;

    CockpitAgentCard(const CockpitAgent &agent, const std::optional<ProcessStatsService::Stat> &stat,
                     const QList<PermissionHookService::PermissionRequest> &requests, PermissionHookService *broker,
                     const AppTheme &theme, QWidget *parent = nullptr);

    // The same id always gets the same colour of the pane tint palette.
    static QColor agentColor(const QString &agentId);
    static QString cpuText(double cpu);
    static QString memoryText(double memMB);
    // A plain-text label in a font and colour; a symbol drawn at a size in points.
    static QLabel *textLabel(const QString &value, const QFont &font, const QColor &color, QWidget *parent);
    static QLabel *symbolLabel(const QString &symbol, const QColor &color, int size, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *statChip(const QString &symbol, const QString &text, const QString &objectName);
    QWidget *permissionRow(const PermissionHookService::PermissionRequest &request, PermissionHookService *broker);

    CockpitAgent m_agent;
    AppTheme m_theme;
    QColor m_color;
};

} // namespace corvane

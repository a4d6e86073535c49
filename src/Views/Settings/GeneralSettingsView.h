#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace corvane {

// The General tab: the default agent, update checks, the shell terminals' folder, the cost
// display and the analytics opt-out with its administrator lock. Each toggle stores at once.
class GeneralSettingsView : public QWidget
{
    Q_OBJECT
public:
    // The updater's own setting; on when absent.
    static inline const QString autoCheckUpdatesKey = QStringLiteral("automaticUpdateChecks");
    static inline const QString showApiCostKey = QStringLiteral("showApiCost");
    static inline const QString analyticsEnabledKey = QStringLiteral("analyticsEnabled");
    static inline const QString analyticsPolicyKey = QStringLiteral("analyticsDisabledByPolicy");

    explicit GeneralSettingsView(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The toggle's lock and the row that says why, from the managed profile.
    void refreshLock();

    QCheckBox *m_analytics = nullptr;
    QWidget *m_lockRow = nullptr;
    QLabel *m_lockText = nullptr;
};

} // namespace corvane

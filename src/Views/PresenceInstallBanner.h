#pragma once

#include <functional>

#include <QFrame>
#include <QFuture>

#include "Models/AppTheme.h"
#include "Models/CodingAgent.h"

class QLabel;
class QPushButton;

namespace corvane {

// Whether an agent pane offers to install its agent's presence hooks.
namespace PresenceBannerState {

// The user-defaults key of a dismissal, one per agent kind.
QString dismissedKey(const CodingAgent &agent);
bool shouldShow(const CodingAgent &agent, bool installed, bool dismissed);
// The rule with the registered integration's answer and the stored dismissal. The answer is
// kept per agent kind (main thread) until forgetInstalls().
bool isVisible(const CodingAgent &agent);
// Makes isVisible ask the integrations again: after an install through the app.
void forgetInstalls();

} // namespace PresenceBannerState

// The card at the top of an agent pane whose agent could report its presence through hooks
// but has not been set up: "Enable" installs them (off the GUI thread), "Not now" dismisses
// the card for every pane of that agent kind. Main thread.
class PresenceInstallBanner : public QFrame
{
    Q_OBJECT
public:
    PresenceInstallBanner(const CodingAgent &agent, const AppTheme &theme, std::function<void()> onChange,
                          QWidget *parent = nullptr);

    const CodingAgent &agent() const { return m_agent; }
    // The registered integration's one-time install for the agents that have one, off the GUI
    // thread; false for others.
    static QFuture<bool> installGlobalHooks(const QString &agentId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void install();
    void showState();

    CodingAgent m_agent;
    QColor m_accent;
    bool m_isDark = true;
    std::function<void()> m_onChange;
    bool m_isBusy = false;
    bool m_justInstalled = false;
    bool m_installFailed = false;
    QWidget *m_actions = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_notNow = nullptr;
    QPushButton *m_enable = nullptr;
};

} // namespace corvane

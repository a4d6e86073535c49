/*
 * Builds the General settings page as a SettingsForm. It holds the embedded default-agent section,
 * and toggles bound to UserDefaults keys for update checks, the terminal start folder, API cost
 * display and analytics. The analytics toggle also forwards user changes to AnalyticsService. A
 * managed profile can lock that toggle: refreshLock then disables it and shows a lock row
 * explaining why. refreshLock runs at construction, whenever the policy key changes, and before
 * each show after the managed values are reloaded.
 */
#include "Views/Settings/GeneralSettingsView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Platform/UserDefaults.h"
#include "Services/AnalyticsService.h"
#include "Services/TerminalStartDirectory.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Settings/DefaultAgentSettingsSection.h"
#include "Views/Settings/SettingsForm.h"

namespace corvane {

GeneralSettingsView::GeneralSettingsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("generalSettings"));
    setAccessibleName(QStringLiteral("General"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(QStringLiteral("generalForm"), this);
    layout->addWidget(form);

    QWidget *agent = form->addSection(QStringLiteral("Agent"));
    // The section stores its own choices; this page only hosts it.
    SettingsForm::rows(agent)->addWidget(new DefaultAgentSettingsSection(agent));

    QWidget *updates = form->addSection(QStringLiteral("Updates"));
    SettingsForm::bindToggle(SettingsForm::addToggle(updates, QStringLiteral("toggle.autoCheckUpdates"),
                                                     QStringLiteral("Automatically check for updates")),
                             autoCheckUpdatesKey, true);

    QWidget *terminal = form->addSection(QStringLiteral("Terminal"));
    SettingsForm::bindToggle(SettingsForm::addToggle(terminal, QStringLiteral("toggle.startTerminalInActiveRepo"),
                                                     QStringLiteral("Start terminal in active repo")),
                             TerminalStartDirectory::kPreferActiveRepoKey, true);
    SettingsForm::addHelp(terminal, QStringLiteral("When off, the Terminal tab opens in your home directory like a "
                                                   "plain shell. Applies to new terminals."));

    QWidget *cost = form->addSection(QStringLiteral("Cost"));
    // Unlike the other toggles on this page, the cost toggle is bound with false.
    SettingsForm::bindToggle(SettingsForm::addToggle(cost, QStringLiteral("toggle.showApiCost"),
                                                     QStringLiteral("Show API cost in toolbar")),
                             showApiCostKey, false);
    SettingsForm::addHelp(cost, QStringLiteral("Shows estimated API cost per session. Only relevant if you use an "
                                               "API key — subscription plans have a fixed monthly cost."));

    QWidget *privacy = form->addSection(QStringLiteral("Privacy"));
    m_analytics = SettingsForm::addToggle(privacy, QStringLiteral("toggle.analyticsEnabled"),
                                          QStringLiteral("Share anonymous usage analytics"));
    SettingsForm::bindToggle(m_analytics, analyticsEnabledKey, true);
    // Only the user's switch configures the client; showing the stored value does not.
    connect(m_analytics, &QCheckBox::toggled, this, [](bool on) { AnalyticsService::setEnabled(on); });
    SettingsForm::addHelp(privacy, QStringLiteral("Anonymous, aggregate only. No code, prompts, file contents, or "
                                                  "personal data ever leave your computer."));
    // A row holding a lock icon and a wrapping reason text. Its visibility and wording are set
    // only in refreshLock.
    m_lockRow = new QWidget(privacy);
    m_lockRow->setObjectName(QStringLiteral("analyticsLockRow"));
    auto *lockLayout = new QHBoxLayout(m_lockRow);
    lockLayout->setContentsMargins(0, 0, 0, 0);
    lockLayout->setSpacing(6);
    auto *lockIcon = new QLabel(m_lockRow);
    // The icon is tinted once, with the palette colour that exists at construction.
    lockIcon->setPixmap(SymbolIcon::icon(QStringLiteral("lock.fill"), palette().color(QPalette::PlaceholderText))
                            .pixmap(QSize(12, 12)));
    lockLayout->addWidget(lockIcon, 0, Qt::AlignTop);
    m_lockText = new QLabel(m_lockRow);
    m_lockText->setObjectName(QStringLiteral("analyticsLockText"));
    m_lockText->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular));
    m_lockText->setForegroundRole(QPalette::PlaceholderText);
    m_lockText->setWordWrap(true);
    lockLayout->addWidget(m_lockText, 1);
    SettingsForm::rows(privacy)->addWidget(m_lockRow);
    form->finish();

    // Reacts at once when the policy key is written, instead of waiting for the next show.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == analyticsPolicyKey)
            refreshLock();
    });
    refreshLock();
}

void GeneralSettingsView::showEvent(QShowEvent *event)
{
    // An administrator may have changed the profile since.
    UserDefaults::standard().reloadManaged();
    // Runs after the managed values are reloaded and before the base show, so the page appears
    // with the current lock state.
    refreshLock();
    QWidget::showEvent(event);
}

void GeneralSettingsView::refreshLock()
{
    // While managed, the user cannot flip the toggle, and the lock row explains why.
    const bool managed = AnalyticsService::isManaged();
    m_analytics->setEnabled(!managed);
    m_lockRow->setVisible(managed);
    // If the policy key is true, the text says analytics is turned off; otherwise it only says the
    // setting is managed. The row is hidden in either case when nothing is managed.
    m_lockText->setText(UserDefaults::standard().boolValue(analyticsPolicyKey, false)
                            ? QStringLiteral("Turned off by your organisation's configuration profile.")
                            : QStringLiteral("Managed by your organisation's configuration profile."));
}

} // namespace corvane

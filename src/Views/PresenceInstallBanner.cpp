/*
 * Offers each coding agent an in-pane banner to install presence hooks. PresenceBannerState
 * decides visibility from the agent's hook support, a cached installed check and a per-agent
 * dismissed flag in UserDefaults. "Not now" writes that flag and calls onChange. Enable runs
 * installGlobalHooks off the GUI thread, then sets the busy, failed and installed flags on the
 * main thread, and showState maps them to the visible parts and the button title. A finished
 * install bumps the generation so that the next isVisible reads the configuration again.
 */
#include "Views/PresenceInstallBanner.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/UserDefaults.h"
#include "Services/Presence/AgentPresenceIntegration.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/TerminalChrome.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace PresenceBannerState {

QString dismissedKey(const CodingAgent &agent)
{
    // There is one key per agent id, for example "presenceBannerDismissed.codex".
    return QStringLiteral("presenceBannerDismissed.") + agent.id;
}

bool shouldShow(const CodingAgent &agent, bool installed, bool dismissed)
{
    return agent.supportsHookPresence && !installed && !dismissed;
}

namespace {
// Whether an agent's hooks are installed reads its configuration file: asked on every refresh of
// every pane, so kept per agent kind until an install through the app may have changed it.
struct KnownInstall
{
    quint64 generation = 0;
    quint64 registryGeneration = 0;
    bool installed = false;
};
// forgetInstalls increments this counter, which makes every cached entry stale at once.
quint64 installGeneration = 1;
QHash<QString, KnownInstall> knownInstalls;
} // namespace

bool isVisible(const CodingAgent &agent)
{
    if (!agent.supportsHookPresence)
        return false;
    const AgentPresenceIntegrationRegistry &registry = AgentPresenceIntegrationRegistry::shared();
    auto known = knownInstalls.constFind(agent.id);
    // An entry is read again when it is missing, when it is older than the install generation, or
    // when the registry's generation has moved. A missing integration counts as not installed.
    if (known == knownInstalls.cend() || known->generation != installGeneration ||
        known->registryGeneration != registry.generation()) {
        const AgentPresenceIntegration *integration = registry.integration(agent.id);
        known = knownInstalls.insert(agent.id, {installGeneration, registry.generation(),
                                                integration && integration->isGloballyInstalled()});
    }
    // The dismissed flag is read from UserDefaults on each call rather than cached.
    return shouldShow(agent, known->installed, UserDefaults::standard().boolValue(dismissedKey(agent)));
}

void forgetInstalls()
{
    ++installGeneration;
}

} // namespace PresenceBannerState

namespace {

using Tokens = CVDesignTokens;

QPushButton *capsuleButton(const QString &objectName, const QColor &color, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Tokens::systemFont(11, Tokens::Weight::semibold));
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 13px;"
                                         " padding: 7px 16px; }")
                              .arg(color.name(QColor::HexArgb)));
    hoverBrighten(button, 0.08, 1.0);
    return button;
}

QLabel *textLabel(const QString &objectName, const QString &text, double points, Tokens::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setFont(Tokens::systemFont(points, weight));
    label->setWordWrap(true);
    return label;
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

PresenceInstallBanner::PresenceInstallBanner(const CodingAgent &agent, const AppTheme &theme,
                                             std::function<void()> onChange, QWidget *parent)
    : QFrame(parent),
      m_agent(agent),
      m_accent(theme.accentColor.color()),
      m_isDark(theme.isDark),
      m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("presenceInstallBanner"));
    setAccessibleName(tr("Show %1's status in the HUD?").arg(agent.name));
    auto *outer = new QVBoxLayout(this);
    // The 6 px part matches the card inset in paintEvent, and the 10 px part is the padding inside
    // the card.
    outer->setContentsMargins(6 + 10, 6 + 10, 6 + 10, 6 + 10);
    outer->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *symbol = new QLabel(this);
    TerminalChrome::styleSymbolLabel(symbol, QStringLiteral("dot.radiowaves.left.and.right"), 14, m_accent, 1.0);
    top->addWidget(symbol, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(textLabel(QStringLiteral("presenceBannerTitle"), tr("Show %1's status in the HUD?").arg(agent.name), 11,
                               Tokens::Weight::semibold, this));
    QLabel *line = textLabel(QStringLiteral("presenceBannerText"),
                             tr("Installs a lightweight hook so %1's activity shows up in the presence HUD, like Claude's.")
                                 .arg(agent.name),
                             10, Tokens::Weight::regular, this);
    setTextColor(line, TerminalChrome::secondary(theme));
    texts->addWidget(line);
    top->addLayout(texts, 1);
    top->addSpacing(8);
    outer->addLayout(top);

    m_hint = textLabel(QStringLiteral("presenceBannerRestartHint"), tr("Takes effect on this pane's next restart."), 10,
                       Tokens::Weight::regular, this);
    setTextColor(m_hint, TerminalChrome::secondary(theme));
    outer->addWidget(m_hint);

    m_actions = new QWidget(this);
    auto *row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_error = textLabel(QStringLiteral("presenceBannerError"),
                        tr("Couldn't enable. Check that %1 is set up, then try again.").arg(agent.name), 10,
                        Tokens::Weight::regular, m_actions);
    setTextColor(m_error, QColor(0xFF, 0x3B, 0x30));
    row->addWidget(m_error, 1);
    row->addStretch();
    m_notNow = capsuleButton(QStringLiteral("presenceBannerNotNow"), QColor::fromRgbF(0.38f, 0.38f, 0.38f), m_actions);
    m_notNow->setText(QStringLiteral("Not now"));
    m_notNow->setAccessibleName(QStringLiteral("Not now"));
    connect(m_notNow, &QPushButton::clicked, this, [this] {
        // The flag is stored per agent id, so every pane of that agent stops showing the banner
        // once onChange has them re-check isVisible.
        UserDefaults::standard().setValue(PresenceBannerState::dismissedKey(m_agent), true);
        if (m_onChange)
            m_onChange();
    });
    row->addWidget(m_notNow);
    m_enable = capsuleButton(QStringLiteral("presenceBannerEnable"), m_accent, m_actions);
    connect(m_enable, &QPushButton::clicked, this, &PresenceInstallBanner::install);
    row->addWidget(m_enable);
    outer->addWidget(m_actions);
    showState();
}

QFuture<bool> PresenceInstallBanner::installGlobalHooks(const QString &agentId)
{
    // Only these agents have a one-time install into their own configuration.
    static const QStringList kinds{QStringLiteral("codex"), QStringLiteral("gemini"), QStringLiteral("opencode"),
                                   QStringLiteral("copilot")};
    AgentPresenceIntegration *integration =
        kinds.contains(agentId) ? AgentPresenceIntegrationRegistry::shared().integration(agentId) : nullptr;
    // Agents outside the list, or without a registered integration, get an already-finished false.
    // install treats that as a failure and offers Retry.
    if (!integration)
        return QtFuture::makeReadyFuture(false);
    // Configuration files are read, merged and written off the GUI thread as well.
    return QtConcurrent::run([integration] { return integration->installGlobalHooks().result(); })
        .then(MainThread::anchor(), [](bool installed) {
            PresenceBannerState::forgetInstalls();
            return installed;
        });
}

void PresenceInstallBanner::install()
{
    // A second click while an install runs is ignored; showState also disables the button.
    if (m_isBusy)
        return;
    m_isBusy = true;
    m_installFailed = false;
    showState();
    installGlobalHooks(m_agent.id)
        .then(MainThread::anchor(), MainThread::guarded(this, [this](bool installed) {
                  m_isBusy = false;
                  m_justInstalled = installed;
                  m_installFailed = !installed;
                  showState();
              }));
}

void PresenceInstallBanner::showState()
{
    // After a success the actions are hidden and only the restart hint stays. After a failure the
    // error text shows and the button reads "Retry".
    m_hint->setVisible(m_justInstalled);
    m_actions->setVisible(!m_justInstalled);
    m_error->setVisible(m_installFailed);
    const QString title = m_isBusy ? QStringLiteral("Enabling…") : m_installFailed ? QStringLiteral("Retry")
                                                                                  : QStringLiteral("Enable");
    m_enable->setText(title);
    m_enable->setAccessibleName(title);
    m_enable->setEnabled(!m_isBusy);
}

void PresenceInstallBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The 6.5 inset leaves a 6 px margin and puts the 1 px border on pixel centres, so it draws
    // crisp.
    card.addRoundedRect(QRectF(rect()).adjusted(6.5, 6.5, -6.5, -6.5), 8, 8);
    painter.fillPath(card, CVDesignTokens::ultraThickMaterial(m_isDark));
    painter.setPen(QPen(CVDesignTokens::withOpacity(m_accent, 0.4), 1));
    painter.drawPath(card);
}

} // namespace corvane

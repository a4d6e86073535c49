/*
 * Shows a two-page stack: page 0 is the prompt with the login button and error label, and page 1
 * is a DeviceCodePanel for the device-code flow that GitHubDeviceLogin runs. startLogin starts the
 * flow, and codeReceived switches to page 1. Failure, completion or cancel return to page 0
 * through showPrompt, which reads the login's current error. isCodeViewShown relies on this page
 * order.
 */
#include "Views/Git/GitLoginRequiredView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/CorvaneButtonStyles.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;
// This width is shared by the explanation and error labels; their fixed heights are worked out
// against it.
constexpr int kTextWidth = 360;
// Text and buttons on the prompt reuse DeviceCodePanel's label and button makers, so both pages
// are styled alike.
const auto centredLabel = DeviceCodePanel::label;
const auto namedButton = DeviceCodePanel::button;

// Draws a symbol at size × size pixels into a centred label; the padlock and link icons use it.
QLabel *symbolLabel(const QString &symbol, const QColor &colour, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(SymbolIcon::icon(symbol, colour).pixmap(QSize(size, size)));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

GitLoginRequiredView::GitLoginRequiredView(const AppTheme &theme, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_login(new GitHubDeviceLogin(this))
{
    setObjectName(QStringLiteral("gitLoginRequired"));
    setAccessibleName(QStringLiteral("GitHub Login Required"));
    // A received code switches to the code page directly, without going through showPrompt.
    connect(m_login, &GitHubDeviceLogin::codeReceived, this, [this] { m_pages->setCurrentIndex(1); });
    connect(m_login, &GitHubDeviceLogin::failed, this, &GitLoginRequiredView::showPrompt);
    // The router replaces the screen on "gitHubAuthChanged"; until then the idle prompt shows.
    connect(m_login, &GitHubDeviceLogin::completed, this, &GitLoginRequiredView::showPrompt);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(20);
    column->addStretch(1);
    // The order of addWidget fixes the indexes: 0 is the prompt, 1 is the code panel.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(loginPromptView());
    m_pages->addWidget(deviceFlowView());
    column->addWidget(m_pages, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

GitLoginRequiredView::~GitLoginRequiredView() = default;

void GitLoginRequiredView::setUrlOpener(std::function<void(const QUrl &)> opener)
{
    m_login->setUrlOpener(std::move(opener));
}

QWidget *GitLoginRequiredView::loginPromptView()
{
    const QColor accent = m_theme.accentColor.color();
    // The padlock uses the accent at 60% of its alpha; an opaque accent (1.0) becomes 0.6.
    QColor faded = accent;
    faded.setAlphaF(accent.alphaF() * 0.6);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("gitLoginPrompt"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(symbolLabel(QStringLiteral("lock.shield"), faded, 44, panel));
    column->addWidget(centredLabel(QStringLiteral("GitHub Login Required"), 18, W::semibold,
                                   CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, m_theme.isDark),
                                   panel));
    auto *explain = centredLabel(
        QStringLiteral("Connect your GitHub account to use Git features like push, pull, branches, and pull requests."),
        13, W::regular, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark), panel);
    // A fixed size: a wrapped label centred by the layout is otherwise given too little height.
    explain->setFixedWidth(kTextWidth);
    explain->setFixedHeight(explain->heightForWidth(kTextWidth));
    column->addWidget(explain, 0, Qt::AlignHCenter);
    // The error label is red and stays hidden until showPrompt finds an error. Its text can be
    // selected so it can be copied.
    m_error = centredLabel({}, 12, W::regular, QColor(255, 59, 48), panel);
    m_error->setObjectName(QStringLiteral("gitLoginError"));
    m_error->setAccessibleName(QStringLiteral("Sign-in error"));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setFixedWidth(kTextWidth);
    m_error->hide();
    column->addWidget(m_error, 0, Qt::AlignHCenter);
    m_loginButton = namedButton(QStringLiteral("gitLoginButton"), QStringLiteral("Login with GitHub"), panel);
    m_loginButton->setIcon(SymbolIcon::icon(QStringLiteral("person.fill"), Qt::white));
    cvPrimaryButton(m_loginButton, m_theme, false);
    connect(m_loginButton, &QPushButton::clicked, this, &GitLoginRequiredView::startLogin);
    column->addWidget(m_loginButton, 0, Qt::AlignHCenter);
    return panel;
}

QWidget *GitLoginRequiredView::deviceFlowView()
{
    // The panel shares the login object, so its code, buttons and polling follow the same flow. An
    // icon is then put at the top of its column.
    m_code = new DeviceCodePanel(m_theme, 32, m_login, this);
    m_code->column()->insertWidget(
        0, symbolLabel(QStringLiteral("link.circle.fill"), m_theme.accentColor.color(), 40, m_code));
    connect(m_code->cancelButton(), &QPushButton::clicked, this, &GitLoginRequiredView::cancelLogin);
    return m_code;
}

void GitLoginRequiredView::startLogin()
{
    // A second press while the code is being asked for would orphan the first flow.
    if (m_login->isRunning())
        return;
    m_login->start();
    // Clears an earlier error, unless the code has come already.
    if (!m_login->deviceCode())
        showPrompt();
}

void GitLoginRequiredView::cancelLogin()
{
    // The flow's number moves on, so an answer interrupted by the cancel reports nothing.
    m_login->cancel();
    // showPrompt runs after cancel, so it shows whatever error the login holds once cancelled.
    showPrompt();
}

bool GitLoginRequiredView::isLoggingIn() const
{
    return m_login->isRunning();
}

bool GitLoginRequiredView::isCodeViewShown() const
{
    return m_pages->currentIndex() == 1;
}

bool GitLoginRequiredView::isPolling() const
{
    return m_login->isPolling();
}

// The label's width is fixed, so its height is worked out again for each new text. With no error,
// the text is set to empty and the label is hidden.
void GitLoginRequiredView::showPrompt()
{
    const std::optional<QString> &error = m_login->error();
    m_error->setText(error.value_or(QString()));
    m_error->setFixedHeight(m_error->heightForWidth(kTextWidth));
    m_error->setVisible(error.has_value());
    m_pages->setCurrentIndex(0);
}

} // namespace corvane

/*
 * Builds the GitHub sign-in dialog as a two-page stack. Page 0 is the prompt: an avatar, a title,
 * a hidden error label, a hidden settings button and the login button. Page 1 is a
 * DeviceCodePanel. The GitHubDeviceLogin object drives the pages: codeReceived switches to page 1,
 * failed returns to the prompt with its error, and completed is re-emitted as the sheet's own
 * signal. startLogin, cancelLogin and done all act through that login object, and done cancels it
 * before the dialog closes.
 */
#include "Views/SidebarLoginSheet.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Settings/SettingsWindow.h"
#include "Views/Components/CorvaneButtonStyles.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;
// Both aliases reuse DeviceCodePanel's factories, so the prompt page's labels and buttons are made
// the same way as the code page's.
const auto sheetLabel = DeviceCodePanel::label;
const auto sheetButton = DeviceCodePanel::button;

} // namespace

SidebarLoginSheet::SidebarLoginSheet(const AppTheme &theme, QWidget *parent) : QDialog(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("loginSheet"));
    setWindowTitle(QStringLiteral("Login with GitHub"));
    setAccessibleName(QStringLiteral("Login with GitHub"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(380);
    // The login is a child of the dialog, so Qt deletes it with the sheet. The codeReceived lambda
    // reads m_pages only when the signal fires, which is after this constructor has created the
    // stack.
    m_login = new GitHubDeviceLogin(this);
    // Index 1 is the DeviceCodePanel, added last below; index 0 is the prompt page.
    connect(m_login, &GitHubDeviceLogin::codeReceived, this, [this] { m_pages->setCurrentIndex(1); });
    connect(m_login, &GitHubDeviceLogin::failed, this, &SidebarLoginSheet::showPrompt);
    connect(m_login, &GitHubDeviceLogin::completed, this, &SidebarLoginSheet::completed);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.surfaceSecondary());
    setPalette(pal);
    setAutoFillBackground(true);
    const QColor accent = theme.accentColor.color();
    const QColor primary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark);
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    auto *prompt = new QWidget(m_pages);
    prompt->setObjectName(QStringLiteral("loginPrompt"));
    auto *promptColumn = new QVBoxLayout(prompt);
    promptColumn->setContentsMargins(0, 0, 0, 0);
    promptColumn->setSpacing(16);
    auto *avatar = new QLabel(prompt);
    avatar->setPixmap(SymbolIcon::icon(QStringLiteral("person.crop.circle"), accent).pixmap(QSize(44, 44)));
    avatar->setAlignment(Qt::AlignCenter);
    promptColumn->addWidget(avatar);
    promptColumn->addWidget(sheetLabel(QStringLiteral("Login with GitHub"), 18, W::semibold, primary, prompt));
    promptColumn->addWidget(sheetLabel(QStringLiteral("Connect your GitHub account to enable Git features."), 13,
                                       W::regular, secondary, prompt));
    // Starts empty and hidden; showPrompt fills it and shows it only while the login reports an
    // error.
    m_error = sheetLabel({}, 12, W::regular, QColor(255, 59, 48), prompt);
    m_error->setObjectName(QStringLiteral("loginError"));
    m_error->setAccessibleName(QStringLiteral("Sign-in error"));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();
    promptColumn->addWidget(m_error);
    // Sign-in that is not set up leads to the place that sets it up.
    m_openSettings = sheetButton(QStringLiteral("loginOpenSettings"), QStringLiteral("Open GitHub Settings"), prompt);
    m_openSettings->hide();
    // reject() goes through done(), which cancels any running flow, before Settings opens at its
    // "github" page.
    connect(m_openSettings, &QPushButton::clicked, this, [this] {
        reject();
        SettingsWindow::open(QStringLiteral("github"));
    });
    promptColumn->addWidget(m_openSettings);
    m_loginButton = sheetButton(QStringLiteral("loginButton"), QStringLiteral("Login with GitHub"), prompt);
    m_loginButton->setIcon(SymbolIcon::icon(QStringLiteral("person.fill"), Qt::white));
    // As the default button, Return in the dialog starts sign-in.
    m_loginButton->setDefault(true);
    cvPrimaryButton(m_loginButton, theme, false);
    connect(m_loginButton, &QPushButton::clicked, this, &SidebarLoginSheet::startLogin);
    promptColumn->addWidget(m_loginButton);
    m_pages->addWidget(prompt);

    // The panel gets the same login object as the sheet, so it shows that flow's code and actions.
    m_code = new DeviceCodePanel(theme, 28, m_login, m_pages);
    connect(m_code->cancelButton(), &QPushButton::clicked, this, &SidebarLoginSheet::cancelLogin);
    m_pages->addWidget(m_code);
}

SidebarLoginSheet::~SidebarLoginSheet() = default;

bool SidebarLoginSheet::isCodeViewShown() const
{
    return m_pages->currentIndex() == 1;
}

void SidebarLoginSheet::startLogin()
{
    m_login->start();
    // Clears an earlier error, unless the code has come already.
    if (!m_login->deviceCode())
        showPrompt();
}

void SidebarLoginSheet::cancelLogin()
{
    // Returns to page 0, and showPrompt then shows whatever error the login still reports after
    // the cancel.
    m_login->cancel();
    showPrompt();
}

void SidebarLoginSheet::openVerificationPage()
{
    m_login->openVerificationPage();
}

void SidebarLoginSheet::copyCode()
{
    m_login->copyCode();
}

void SidebarLoginSheet::showPrompt()
{
    // With an error and an empty OAuth client id, both the error label and the settings button
    // show; with no error, both are hidden. adjustSize refits the fixed-width dialog's height to
    // the rows now visible.
    const std::optional<QString> &error = m_login->error();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_openSettings->setVisible(error.has_value() && GitHubService::oauthClientId().isEmpty());
    m_pages->setCurrentIndex(0);
    adjustSize();
}

void SidebarLoginSheet::done(int result)
{
    // Accept, reject, Escape and closing the window all end up here, so a running flow is
    // cancelled however the sheet closes.
    m_login->cancel();
    QDialog::done(result);
}

} // namespace corvane

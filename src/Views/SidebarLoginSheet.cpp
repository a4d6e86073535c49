#include "Views/SidebarLoginSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/CorvaneButtonStyles.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

QLabel *sheetLabel(const QString &text, double points, W weight, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(CVDesignTokens::systemFont(points, weight));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

QPushButton *sheetButton(const QString &objectName, const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(title);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

SidebarLoginSheet::SidebarLoginSheet(const AppTheme &theme, QWidget *parent) : QDialog(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("loginSheet"));
    setWindowTitle(QStringLiteral("Login with GitHub"));
    setAccessibleName(QStringLiteral("Login with GitHub"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(380);
    m_login = new GitHubDeviceLogin(this);
    connect(m_login, &GitHubDeviceLogin::codeReceived, this, &SidebarLoginSheet::showCode);
    connect(m_login, &GitHubDeviceLogin::failed, this, [this](const QString &message) { showPrompt(message); });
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
    m_error = sheetLabel({}, 12, W::regular, QColor(255, 59, 48), prompt);
    m_error->setObjectName(QStringLiteral("loginError"));
    m_error->setAccessibleName(QStringLiteral("Sign-in error"));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();
    promptColumn->addWidget(m_error);
    m_loginButton = sheetButton(QStringLiteral("loginButton"), QStringLiteral("Login with GitHub"), prompt);
    m_loginButton->setIcon(SymbolIcon::icon(QStringLiteral("person.fill"), Qt::white));
    m_loginButton->setDefault(true);
    cvPrimaryButton(m_loginButton, theme, false);
    connect(m_loginButton, &QPushButton::clicked, this, &SidebarLoginSheet::startLogin);
    promptColumn->addWidget(m_loginButton);
    m_pages->addWidget(prompt);

    auto *code = new QWidget(m_pages);
    code->setObjectName(QStringLiteral("loginCode"));
    auto *codeColumn = new QVBoxLayout(code);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(16);
    codeColumn->addWidget(sheetLabel(QStringLiteral("Enter this code on GitHub:"), 13, W::regular, secondary, code));
    m_userCode = sheetLabel({}, 28, W::bold, primary, code);
    m_userCode->setFont(CVDesignTokens::systemFont(28, W::bold, true));
    m_userCode->setObjectName(QStringLiteral("userCode"));
    m_userCode->setAccessibleName(QStringLiteral("User code"));
    m_userCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codeColumn->addWidget(m_userCode);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_open = sheetButton(QStringLiteral("openGitHubButton"), QStringLiteral("Open GitHub"), code);
    cvPrimaryButton(m_open, theme, false);
    m_copy = sheetButton(QStringLiteral("copyCodeButton"), QStringLiteral("Copy Code"), code);
    m_copy->setIcon(SymbolIcon::icon(QStringLiteral("doc.on.doc"), primary));
    connect(m_open, &QPushButton::clicked, this, &SidebarLoginSheet::openVerificationPage);
    connect(m_copy, &QPushButton::clicked, this, &SidebarLoginSheet::copyCode);
    buttons->addWidget(m_open);
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    codeColumn->addLayout(buttons);
    auto *waiting = new QHBoxLayout;
    waiting->setSpacing(6);
    waiting->addStretch(1);
    auto *spinner = new QProgressBar(code);
    spinner->setRange(0, 0); // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 6);
    spinner->setAccessibleName(QStringLiteral("Waiting for authorization"));
    waiting->addWidget(spinner);
    auto *waitingText = sheetLabel(QStringLiteral("Waiting for authorization..."), 12, W::regular, secondary, code);
    waitingText->setWordWrap(false);
    waiting->addWidget(waitingText);
    waiting->addStretch(1);
    codeColumn->addLayout(waiting);
    m_cancel = sheetButton(QStringLiteral("cancelLoginButton"), QStringLiteral("Cancel"), code);
    m_cancel->setFlat(true);
    m_cancel->setFont(CVDesignTokens::systemFont(12, W::regular));
    connect(m_cancel, &QPushButton::clicked, this, &SidebarLoginSheet::cancelLogin);
    codeColumn->addWidget(m_cancel, 0, Qt::AlignHCenter);
    m_pages->addWidget(code);
}

SidebarLoginSheet::~SidebarLoginSheet() = default;

bool SidebarLoginSheet::isCodeViewShown() const
{
    return m_pages->currentIndex() == 1;
}

void SidebarLoginSheet::startLogin()
{
    showPrompt(std::nullopt);
    m_login->start();
}

void SidebarLoginSheet::cancelLogin()
{
    m_login->cancel();
    showPrompt(m_loginError);
}

void SidebarLoginSheet::openVerificationPage()
{
    m_login->openVerificationPage();
}

void SidebarLoginSheet::copyCode()
{
    m_login->copyCode();
}

void SidebarLoginSheet::showCode(const DeviceCodeResponse &code)
{
    m_userCode->setText(code.userCode);
    m_pages->setCurrentIndex(1);
}

void SidebarLoginSheet::showPrompt(const std::optional<QString> &error)
{
    m_loginError = error;
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_pages->setCurrentIndex(0);
    adjustSize();
}

void SidebarLoginSheet::done(int result)
{
    m_login->cancel();
    QDialog::done(result);
}

} // namespace corvane

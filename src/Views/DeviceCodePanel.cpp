/*
 * Builds the waiting panel of a device-code sign-in as one vertical column: a prompt, the large
 * selectable user code, a centred row of open and copy buttons, a busy bar beside a waiting line,
 * and a flat cancel button. The user code label starts empty and is filled from the login's
 * codeReceived signal. The open and copy buttons call straight into the login object, while cancel
 * is only built here and handed out for its owner to connect. The static label and button helpers
 * make every piece of text and every button.
 */
#include "Views/DeviceCodePanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Views/Components/CorvaneButtonStyles.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/GitHubDeviceLogin.h"

namespace corvane {

using W = CVDesignTokens::Weight;

// Colours the text through the palette's WindowText role, so the font set here is kept as is. The
// new label is owned by parent.
QLabel *DeviceCodePanel::label(const QString &text, double points, W weight, const QColor &colour, QWidget *parent)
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

// The title doubles as the accessible name, so the button can be found by its object name or its
// visible text.
QPushButton *DeviceCodePanel::button(const QString &objectName, const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(title);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

DeviceCodePanel::DeviceCodePanel(const AppTheme &theme, double codePoints, GitHubDeviceLogin *login, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("loginCode"));
    const QColor primary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark);
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    m_column->addWidget(label(QStringLiteral("Enter this code on GitHub:"), 13, W::regular, secondary, this));
    // Made through the helper and then given the monospaced variant (the third systemFont
    // argument) of the same size and weight, since the helper has no mono flag.
    m_userCode = label({}, codePoints, W::bold, primary, this);
    m_userCode->setFont(CVDesignTokens::systemFont(codePoints, W::bold, true));
    m_userCode->setObjectName(QStringLiteral("userCode"));
    m_userCode->setAccessibleName(QStringLiteral("User code"));
    // Selectable so the code can also be copied by hand.
    m_userCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_column->addWidget(m_userCode);
    // The label is the context object, so the connection ends when the label is destroyed; the
    // lambda captures the label pointer, not the panel.
    connect(login, &GitHubDeviceLogin::codeReceived, m_userCode,
            [label = m_userCode](const DeviceCodeResponse &code) { label->setText(code.userCode); });
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Stretches on both sides centre the two buttons.
    buttons->addStretch(1);
    m_open = button(QStringLiteral("openGitHubButton"), QStringLiteral("Open GitHub"), this);
    // Only the open button gets the primary style; copy stays a plain button with a symbol icon.
    cvPrimaryButton(m_open, theme, false);
    m_copy = button(QStringLiteral("copyCodeButton"), QStringLiteral("Copy Code"), this);
    m_copy->setIcon(SymbolIcon::icon(QStringLiteral("doc.on.doc"), primary));
    connect(m_open, &QPushButton::clicked, login, &GitHubDeviceLogin::openVerificationPage);
    connect(m_copy, &QPushButton::clicked, login, &GitHubDeviceLogin::copyCode);
    buttons->addWidget(m_open);
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    m_column->addLayout(buttons);
    auto *waiting = new QHBoxLayout;
    waiting->setSpacing(6);
    waiting->addStretch(1);
    auto *spinner = new QProgressBar(this);
    // No value is ever set, so it keeps its busy animation for as long as the panel is shown.
    spinner->setRange(0, 0); // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 6);
    spinner->setAccessibleName(QStringLiteral("Waiting for authorization"));
    waiting->addWidget(spinner);
    auto *waitingText = label(QStringLiteral("Waiting for authorization..."), 12, W::regular, secondary, this);
    // Turned off again so the waiting text stays on one line beside the bar.
    waitingText->setWordWrap(false);
    waiting->addWidget(waitingText);
    waiting->addStretch(1);
    m_column->addLayout(waiting);
    // No handler is connected here; the owner reaches this button through cancelButton().
    m_cancel = button(QStringLiteral("cancelLoginButton"), QStringLiteral("Cancel"), this);
    m_cancel->setFlat(true);
    m_cancel->setFont(CVDesignTokens::systemFont(12, W::regular));
    m_column->addWidget(m_cancel, 0, Qt::AlignHCenter);
}

} // namespace corvane

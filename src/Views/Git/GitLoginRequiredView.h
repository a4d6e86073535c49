#pragma once

#include <functional>
#include <optional>

#include <QUrl>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Views/DeviceCodePanel.h"
#include "Views/GitHubDeviceLogin.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace corvane {

// Fills the Git section while no hosted-Git token is stored: the device-code sign-in. The
// router replaces it once "gitHubAuthChanged" reports a stored token; the screen itself never
// navigates. Leaving it ends a running sign-in.
class GitLoginRequiredView : public QWidget
{
    Q_OBJECT
public:
    explicit GitLoginRequiredView(const AppTheme &theme, QWidget *parent = nullptr);
    ~GitLoginRequiredView() override;

    // Opens a verification page; tests replace it. Only http(s) addresses reach it.
    void setUrlOpener(std::function<void(const QUrl &)> opener);

    // A press while a flow is running is ignored (the first flow goes on).
    void startLogin();
    void cancelLogin();

    bool isLoggingIn() const;
    bool isCodeViewShown() const;
    bool isPolling() const;
    std::optional<QString> loginError() const { return m_login->error(); }

    QPushButton *loginButton() const { return m_loginButton; }
    QPushButton *openButton() const { return m_code->openButton(); }
    QPushButton *copyButton() const { return m_code->copyButton(); }
    QPushButton *cancelButton() const { return m_code->cancelButton(); }
    QLabel *userCodeLabel() const { return m_code->userCode(); }
    QLabel *errorLabel() const { return m_error; }

private:
    QWidget *loginPromptView();
    QWidget *deviceFlowView();
    // The prompt page, with the login's error if it has one.
    void showPrompt();

    AppTheme m_theme;
    GitHubDeviceLogin *m_login = nullptr;
    QStackedWidget *m_pages = nullptr;
    QPushButton *m_loginButton = nullptr;
    QLabel *m_error = nullptr;
    DeviceCodePanel *m_code = nullptr;
};

} // namespace corvane

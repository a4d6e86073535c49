#pragma once

#include <optional>

#include <QDialog>
#include <QFuture>

#include "Models/AppTheme.h"
#include "Models/GitHubModels.h"
#include "Services/GitHubService.h"
#include "Views/DeviceCodePanel.h"
#include "Views/GitHubDeviceLogin.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace corvane {

// The sheet of the sidebar's account card that signs in to the hosted-Git service with the
// device flow: it asks for a device code, shows the user code and opens the verification page,
// waits while the client polls, and emits completed() once the token is stored. Cancel, closing
// the sheet or destroying it ends a running flow; nothing is stored then.
class SidebarLoginSheet : public QDialog
{
    Q_OBJECT
public:
    explicit SidebarLoginSheet(const AppTheme &theme, QWidget *parent = nullptr);
    ~SidebarLoginSheet() override;

    // Opens a verification page; tests replace it. Only http(s) addresses reach it.
    void setUrlOpener(std::function<void(const QUrl &)> opener) { m_login->setUrlOpener(std::move(opener)); }

    void startLogin();
    void cancelLogin();
    void openVerificationPage();
    void copyCode();

    const std::optional<DeviceCodeResponse> &deviceCode() const { return m_login->deviceCode(); }
    const std::optional<QString> &loginError() const { return m_login->error(); }
    bool isCodeViewShown() const;
    // A token poll is under way (a cancelled one until its request in flight has answered).
    bool isPolling() const { return m_login->isPolling(); }

    QPushButton *loginButton() const { return m_loginButton; }
    QPushButton *openButton() const { return m_code->openButton(); }
    QPushButton *copyButton() const { return m_code->copyButton(); }
    QPushButton *cancelButton() const { return m_code->cancelButton(); }
    QLabel *userCodeLabel() const { return m_code->userCode(); }
    QLabel *errorLabel() const { return m_error; }
    // Shown with the "not set up" error: opens Settings → GitHub.
    QPushButton *openSettingsButton() const { return m_openSettings; }

Q_SIGNALS:
    // After a successful sign-in, once; the code view stays until the presenter closes the sheet.
    void completed();

protected:
    void done(int result) override;

private:
    // The prompt page, with the login's error if it has one.
    void showPrompt();

    AppTheme m_theme;
    GitHubDeviceLogin *m_login = nullptr;

    QStackedWidget *m_pages = nullptr;
    QPushButton *m_loginButton = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_openSettings = nullptr;
    DeviceCodePanel *m_code = nullptr;
};

} // namespace corvane

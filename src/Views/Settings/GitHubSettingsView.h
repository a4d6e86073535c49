#pragma once

#include <functional>
#include <optional>

#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include "Models/GitHubModels.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace corvane {

class GitHubDeviceLogin;

// The GitHub tab: signs in with the device flow (offering the OAuth App client id field while
// none is set), shows the signed-in account with the inbox filter, and signs out; signed in
// through the gh tool it says so instead of offering to sign out. Each time it comes into view it fetches the account; going out of
// view cancels a running sign-in.
class GitHubSettingsView : public QWidget
{
    Q_OBJECT
public:
    enum class Page
    {
        checking,
        login,
        deviceFlow,
        profile
    };

    explicit GitHubSettingsView(QWidget *parent = nullptr);

    // Opens the verification page; tests replace it. Only http(s) addresses reach it.
    void setUrlOpener(std::function<void(const QUrl &)> opener);

    Page page() const;
    const std::optional<GitHubUser> &user() const { return m_user; }
    bool hasAvatarImage() const { return !m_avatarImage.isNull(); }
    bool isLoggingIn() const;
    // A token poll is under way (a cancelled one until its request in flight has answered).
    bool isPolling() const;
    // The OAuth App client id field is in view (while no client id is set).
    bool isClientIdOffered() const;

    void startLogin();
    void cancelLogin();
    void fetchProfile();
    // Asks the sign-in state again, then loads the account.
    void lookAgain();
    void logout();

    // The avatar address with the size query item (s=104); none unless it is a web address.
    static std::optional<QUrl> avatarRequestUrl(const QString &avatarUrl);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeCheckingPage();
    QWidget *makeLoginPage();
    QWidget *makeDeviceFlowPage();
    QWidget *makeProfilePage();
    void showState();
    void showProfile();
    // The login's error, if it has one, under the login button.
    void showLoginError();

    GitHubDeviceLogin *m_login = nullptr;
    std::optional<GitHubUser> m_user;
    QPixmap m_avatarImage;
    bool m_isChecking = true;
    // Each profile fetch has its number: only the latest one applies.
    quint64 m_profileFetch = 0;
    // The account is loaded once the sign-in look-up under way has answered, not before:
    // an earlier load would ask the server twice.
    bool m_profileWanted = false;
    bool m_lookingAgain = false;

    QStackedWidget *m_pages = nullptr;
    QLabel *m_loginErrorLabel = nullptr;
    QPushButton *m_loginButton = nullptr;
    QLabel *m_userCode = nullptr;
    QLabel *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_loginText = nullptr;
    QLabel *m_bio = nullptr;
    QLabel *m_logoutError = nullptr;
    QPushButton *m_logoutButton = nullptr;
    QLabel *m_sourceNote = nullptr;
    QWidget *m_clientIdSection = nullptr;
    QLineEdit *m_clientId = nullptr;
};

} // namespace corvane

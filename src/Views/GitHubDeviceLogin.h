#pragma once

#include <functional>
#include <optional>

#include <QFuture>
#include <QObject>
#include <QUrl>

#include "Models/GitHubModels.h"
#include "Services/GitHubService.h"

namespace corvane {

// One device-code sign-in as the sign-in views run it: asks for a code, opens the
// verification page (web addresses only), waits while the client polls, and reports the
// code, the failure or the stored token. A new start, cancel() or destroying it ends a
// running sign-in; nothing is stored then and nothing more is reported. Main thread.
class GitHubDeviceLogin : public QObject
{
    Q_OBJECT
public:
    explicit GitHubDeviceLogin(QObject *parent = nullptr);
    ~GitHubDeviceLogin() override;

    // Opens a verification page; tests replace it. Only http(s) addresses reach it.
    void setUrlOpener(std::function<void(const QUrl &)> opener) { m_openUrl = std::move(opener); }

    void start();
    void cancel();
    // The code's page in the browser, when it is a web address.
    void openVerificationPage() const;
    // The user code as plain text on the clipboard.
    void copyCode() const;

    const std::optional<DeviceCodeResponse> &deviceCode() const { return m_deviceCode; }
    // Why the last sign-in failed: set with failed(), cleared by start(), kept by cancel().
    const std::optional<QString> &error() const { return m_error; }
    // A code is asked for or a token poll is under way.
    bool isRunning() const { return m_running; }
    // A token poll is under way (a cancelled one until its request in flight has answered).
    bool isPolling() const { return m_poll.isValid() && !m_poll.isFinished(); }

Q_SIGNALS:
    void codeReceived(const corvane::DeviceCodeResponse &code);
    // The client's description of why the sign-in ended; never after cancel().
    void failed(const QString &message);
    // The token is stored and "gitHubAuthChanged" posted.
    void completed();

private:
    void end();

    std::function<void(const QUrl &)> m_openUrl;
    std::optional<DeviceCodeResponse> m_deviceCode;
    std::optional<QString> m_error;
    bool m_running = false;
    // Each sign-in has its number: an answer for an earlier one is dropped.
    quint64 m_flow = 0;
    QFuture<GitHubService::TokenResult> m_poll;
};

} // namespace corvane

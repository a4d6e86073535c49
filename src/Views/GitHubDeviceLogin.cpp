/*
 * Runs one device-code sign-in on the main thread: start() ends any earlier flow, asks the service
 * for a code, then polls for a token. Both answers are checked against the flow number captured at
 * start. Because end() raises that number, cancel(), a new start or destruction silences answers
 * still on their way. start(), cancel() and the destructor all end a flow through end().
 */
#include "Views/GitHubDeviceLogin.h"
#include "Platform/MainThread.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace corvane {

GitHubDeviceLogin::GitHubDeviceLogin(QObject *parent) : QObject(parent)
{
    m_openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

GitHubDeviceLogin::~GitHubDeviceLogin()
{
    end();
}

void GitHubDeviceLogin::start()
{
    end();
    // This is read after end() has incremented the flow. For example, m_flow 3 becomes 4 and 4 is
    // captured; a later cancel() makes it 5, so an answer carrying 4 is dropped.
    const quint64 flow = m_flow;
    m_running = true;
    m_error.reset();
    GitHubService::startDeviceFlow().then(
        MainThread::anchor(),
        MainThread::guarded(this, [this, flow](const GitHubService::DeviceCodeResult &code) {
            if (flow != m_flow)
                return;
            if (!code) {
                m_running = false;
                m_error = code.error().description();
                return Q_EMIT failed(*m_error);
            }
            m_deviceCode = *code;
            Q_EMIT codeReceived(*code);
            openVerificationPage();
            // The poll future is kept so that end() can cancel it.
            m_poll = GitHubService::pollForToken(code->deviceCode, code->interval, code->expiresIn);
            m_poll.then(MainThread::anchor(),
                        MainThread::guarded(this, [this, flow](const GitHubService::TokenResult &token) {
                            if (flow != m_flow)
                                return;
                            m_running = false;
                            m_deviceCode.reset();
                            if (!token) {
                                m_error = token.error().description();
                                return Q_EMIT failed(*m_error);
                            }
                            Q_EMIT completed();
                        }));
        }));
}

void GitHubDeviceLogin::cancel()
{
    end();
}

void GitHubDeviceLogin::end()
{
    // The flow number goes up before the poll is cancelled, so a reply from a request already in
    // flight still fails the flow check.
    ++m_flow;
    m_running = false;
    m_deviceCode.reset();
    if (isPolling())
        m_poll.cancel();
}

void GitHubDeviceLogin::openVerificationPage() const
{
    if (!m_deviceCode)
        return;
    // The address comes from the server: only a web page is opened.
    const QUrl url(m_deviceCode->verificationUri, QUrl::StrictMode);
    // The scheme is lowercased so that "HTTPS" and "https" are treated alike.
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() && (scheme == QStringLiteral("https") || scheme == QStringLiteral("http")))
        m_openUrl(url);
}

void GitHubDeviceLogin::copyCode() const
{
    if (!m_deviceCode)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_deviceCode->userCode);
}

} // namespace corvane

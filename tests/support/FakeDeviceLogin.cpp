/*
 * Sets up a local server as the sign-in host for the device login. Construction points the
 * service's web and API addresses at it. reset() registers a device-code answer and a token
 * endpoint that keeps answering authorization_pending, so a sign-in started by a test stays
 * waiting until the test registers another answer for that route.
 */
#include "support/FakeDeviceLogin.h"

#include "Platform/UserDefaults.h"
#include "Services/GitHubService.h"

namespace corvane::test {

FakeDeviceLogin::FakeDeviceLogin()
{
    GitHubService::setWebBaseUrl(m_server.baseUrl());
    GitHubService::setApiBaseUrl(m_server.baseUrl());
    GitHubService::setPollSecondMs(20);
}

void FakeDeviceLogin::reset()
{
    UserDefaults::standard().setValue(GitHubService::oauthClientIdKey,
                                      QStringLiteral("Ov23liTestClient0001"));
    m_server.clearRequests();
    m_server.on("POST", QStringLiteral("/login/device/code"), FakeHttpServer::reply(200, deviceCode()));
    m_server.on("POST", QStringLiteral("/login/oauth/access_token"),
                FakeHttpServer::reply(200, R"({"error":"authorization_pending"})"));
}

QByteArray FakeDeviceLogin::deviceCode(const QString &verificationUri)
{
    return QStringLiteral(
               R"({"device_code":"dc-1","user_code":"%1","verification_uri":"%2","expires_in":900,"interval":1})")
        .arg(QLatin1String(kUserCode), verificationUri)
        .toUtf8();
}

} // namespace corvane::test

#pragma once

#include <QByteArray>
#include <QString>

#include "support/FakeHttpServer.h"

namespace corvane::test {

// A local server standing in for the hosted-Git web host and API during the device sign-in:
// the service is pointed at it and polls every 20 ms; after reset() a code is issued and the
// user has not approved it yet, and a client id is stored.
class FakeDeviceLogin
{
public:
    static constexpr const char *kUserCode = "WDJB-mjht"; // mixed case: shown exactly as received

    FakeDeviceLogin();
    FakeHttpServer &server() { return m_server; }
    // Forgets the requests seen and answers as at the start of a sign-in.
    void reset();
    // The device-code answer pointing the user at verificationUri.
    static QByteArray
    deviceCode(const QString &verificationUri = QStringLiteral("https://github.com/login/device"));

private:
    FakeHttpServer m_server;
};

} // namespace corvane::test

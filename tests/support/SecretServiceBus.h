#pragma once

#include <memory>

#include <QString>
#include <QTemporaryDir>

namespace corvane::test {

class PrivateSessionBus;

// A private session bus whose Secret Service the test controls: each time the bus is asked to
// start it, the start fails at once, waits until release() and then fails (a keyring that does
// not answer), or runs a real unlocked gnome-keyring with a home of its own.
class SecretServiceBus
{
public:
    enum class Start
    {
        fail,
        hold,
        keyring
    };

    SecretServiceBus();
    ~SecretServiceBus();

    bool isValid() const;
    QString address() const;
    // How the next starts go.
    void setStart(Start start);
    // Ends a held start (and every later one) with a failure.
    void release();
    // How many times the bus has tried to start the service.
    int starts() const;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<PrivateSessionBus> m_bus;
};

} // namespace corvane::test

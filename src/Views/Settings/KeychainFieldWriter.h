#pragma once

#include <expected>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>

#include "Services/KeychainService.h"

namespace corvane {

// Writes one keychain item from a text field off the GUI thread (an unlock prompt must not
// freeze the window). Writes run one at a time, in order; while one runs only the newest text
// waits, so the last text typed is the one that stays stored, even after its field is gone.
class KeychainFieldWriter : public QObject
{
    Q_OBJECT
public:
    using Write = std::function<std::expected<void, KeychainService::KeychainError>(const QString &text)>;

    KeychainFieldWriter(Write write, QObject *parent = nullptr);

    void write(const QString &text);
    bool isIdle() const { return !m_running; }
    // For the owner that goes away (the settings window closes): the writer stays until the
    // newest text is written, then deletes itself.
    void finishAndDelete();

Q_SIGNALS:
    // After the write of the newest text: none, or the keychain's description of the failure.
    void written(const std::optional<QString> &error);

private:
    void startNext();

    Write m_write;
    bool m_running = false;
    bool m_released = false;
    std::optional<QString> m_pending;
};

} // namespace corvane

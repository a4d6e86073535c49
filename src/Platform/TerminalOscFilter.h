#pragma once

#include <cstddef>
#include <functional>

#include <QByteArray>

namespace corvane {

// Takes Operating System Commands (ESC ] ... BEL or ESC ] ... ESC \) out of a
// terminal output stream, however the stream is split across reads, and hands
// each one on whole; every other byte passes through in order. The emulator
// behind it never sees an OSC, so a sequence split across reads cannot lose a
// fragment there. Strings of DCS, SOS, PM and APC pass through untouched, so an
// ESC ] inside them is not mistaken for an OSC.
class TerminalOscFilter
{
public:
    using PassFn = std::function<void(const char *data, std::size_t length)>;
    // The OSC's payload between "ESC ]" and its terminator, e.g. "2;title".
    using OscFn = std::function<void(const QByteArray &payload)>;

    // Longer payloads are dropped whole rather than handed on cut.
    static constexpr qsizetype kMaxPayload = 64 * 1024;

    void feed(const char *data, std::size_t length, const PassFn &pass, const OscFn &osc);
    void reset();

private:
    enum class State { Ground, Escape, Osc, OscEscape, String, StringEscape };
    State m_state = State::Ground;
    QByteArray m_payload;
    bool m_overflow = false;
};

} // namespace corvane

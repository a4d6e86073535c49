#pragma once

#include <cstddef>
#include <functional>

#include <QByteArray>

namespace corvane {

// Looks at a terminal output stream before the emulator does, however the
// stream is split across reads:
// - Operating System Commands (ESC ] ... BEL or ESC ] ... ESC \) are taken out
//   and handed on whole, so the emulator never sees a fragment of one;
// - "erase saved lines" (CSI 3 J), which the emulator ignores, is reported;
// - a control sequence (CSI) keeps at most kMaxCsiParameters parameters: the
//   emulator stores them in a fixed array and overwrites its own memory past
//   it, so further ones are dropped here;
// - every other byte passes through in order. An escape inside a DCS, SOS, PM
//   or APC string ends that string, as in xterm; the emulator then gets a
//   proper string terminator.
class TerminalPreParser
{
public:
    struct Handlers
    {
        std::function<void(const char *data, std::size_t length)> pass;
        // The OSC's payload between "ESC ]" and its terminator, e.g. "2;title".
        std::function<void(const QByteArray &payload)> osc;
        std::function<void()> eraseSavedLines;
    };

    // Longer payloads are dropped whole rather than handed on cut.
    static constexpr qsizetype kMaxPayload = 64 * 1024;
    static constexpr int kMaxCsiParameters = 16;

    void feed(const char *data, std::size_t length, const Handlers &handlers);
    void reset();

private:
    enum class State
    {
        Ground,
        Escape,
        Csi,
        Osc,
        OscEscape,
        String,
        StringEscape
    };
    State m_state = State::Ground;
    QByteArray m_payload;
    bool m_overflow = false;
    char m_csi[4] = {};
    int m_csiLength = 0;
    int m_csiParameters = 0;
};

} // namespace corvane

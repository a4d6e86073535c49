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
//   it, so further ones are dropped here; a CSI is held until it ends, and one
//   longer than kMaxCsiLength is dropped whole;
// - "repeat the last character" (CSI Ps b) is expanded here into that
//   character, at most repeatLimit() times, and dropped when nothing has been
//   printed yet: the emulator loops forever on it then;
// - the contents of SOS, PM and APC strings (ESC X, ESC ^, ESC _) are dropped:
//   the emulator would print them. ST ends them, CAN or SUB cancels them;
// - a UTF-8 character cut at the end of a read is held back until the rest
//   arrives (or finish()), since the emulator drops a character split
//   between two writes;
// - every other byte passes through in order, printable text in spans of its
//   own (so the caller can tell a line wrap from a control). An escape inside
//   a DCS, SOS, PM or APC string ends that string, as in xterm; the emulator
//   then gets a proper string terminator for a DCS.
class TerminalPreParser
{
public:
    struct Handlers
    {
        // `printable`: the span holds only text outside any control sequence.
        std::function<void(const char *data, std::size_t length, bool printable)> pass;
        // The OSC's payload between "ESC ]" and its terminator, e.g. "2;title".
        std::function<void(const QByteArray &payload)> osc;
        std::function<void()> eraseSavedLines;
    };

    // Longer payloads are dropped whole rather than handed on cut.
    static constexpr qsizetype kMaxPayload = 64 * 1024;
    static constexpr int kMaxCsiParameters = 16;
    static constexpr int kMaxCsiLength = 256;

    // The screen's size in cells: a repeat never prints more than that.
    void setRepeatLimit(int cells) { m_repeatLimit = cells > 0 ? cells : 1; }
    int repeatLimit() const { return m_repeatLimit; }

    void feed(const char *data, std::size_t length, const Handlers &handlers);
    // The stream ended: hands on a held-back partial character as it is.
    void finish(const Handlers &handlers);
    void reset();
    // Between sequences: the emulator holds no partial sequence either.
    bool isIdle() const { return m_state == State::Ground; }

private:
    enum class State
    {
        Ground,
        Escape,
        EscapeSequence,
        Csi,
        Osc,
        OscEscape,
        String,
        StringEscape,
        Dropped,
        DroppedEscape
    };
    void handOn(const char *data, std::size_t length, bool printable, const Handlers &handlers);
    void rememberLastCharacter(const char *data, std::size_t length);
    void endCsi(const Handlers &handlers);

    State m_state = State::Ground;
    QByteArray m_payload;
    bool m_overflow = false;
    QByteArray m_csi; // the sequence so far, from its ESC [
    bool m_csiOverflow = false;
    int m_csiParameters = 0;
    char m_last[4] = {};
    int m_lastLength = 0;
    int m_repeatLimit = 80 * 24;
    char m_utf8[4] = {};
    int m_utf8Length = 0;
    int m_utf8Needed = 0;
};

} // namespace corvane

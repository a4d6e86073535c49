#include "Platform/TerminalPreParser.h"

#include <cstring>

namespace corvane {

namespace {
constexpr char kEsc = 0x1b;
constexpr char kBel = 0x07;
constexpr char kCan = 0x18;
constexpr char kSub = 0x1a;

bool startsString(char c)
{
    return c == 'P' || c == 'X' || c == '^' || c == '_';
}

const char *findAny(const char *p, const char *end, bool includeEsc)
{
    for (; p < end; ++p) {
        const char c = *p;
        if (c == kBel || c == kCan || c == kSub || (includeEsc && c == kEsc))
            return p;
    }
    return end;
}
} // namespace

void TerminalPreParser::reset()
{
    m_state = State::Ground;
    m_payload.clear();
    m_overflow = false;
    m_csiLength = 0;
    m_csiParameters = 0;
}

void TerminalPreParser::feed(const char *data, std::size_t length, const Handlers &handlers)
{
    const auto &pass = handlers.pass;
    const char *p = data;
    const char *const end = data + length;
    const char *spanStart = p;
    auto flush = [&](const char *upTo) {
        if (upTo > spanStart)
            pass(spanStart, std::size_t(upTo - spanStart));
        spanStart = upTo;
    };
    auto appendPayload = [&](const char *from, const char *to) {
        if (m_overflow)
            return;
        if (m_payload.size() + (to - from) > kMaxPayload) {
            m_overflow = true;
            m_payload.clear();
            return;
        }
        m_payload.append(from, to - from);
    };
    auto dispatch = [&]() {
        if (!m_overflow)
            handlers.osc(m_payload);
        m_payload.clear();
        m_overflow = false;
    };
    auto beginOsc = [&]() {
        m_state = State::Osc;
        m_payload.clear();
        m_overflow = false;
    };

    while (p < end) {
        switch (m_state) {
        case State::Ground: {
            const char *esc = static_cast<const char *>(std::memchr(p, kEsc, std::size_t(end - p)));
            if (!esc) {
                p = end;
                break;
            }
            if (esc + 1 == end) {
                // Hold the ESC until the next read tells what it starts.
                flush(esc);
                spanStart = end;
                p = end;
                m_state = State::Escape;
                break;
            }
            const char next = esc[1];
            if (next == ']') {
                flush(esc);
                p = esc + 2;
                spanStart = p;
                beginOsc();
            } else if (next == '[') {
                p = esc + 2;
                m_csiLength = 0;
                m_csiParameters = 1;
                m_state = State::Csi;
            } else if (startsString(next)) {
                p = esc + 2;
                m_state = State::String;
            } else {
                p = esc + 1;
            }
            break;
        }
        case State::Escape: {
            // The held ESC has not been passed on yet.
            const char c = *p;
            if (c == ']') {
                ++p;
                spanStart = p;
                beginOsc();
            } else {
                pass("\x1b", 1);
                spanStart = p;
                if (c == '[') {
                    ++p;
                    m_csiLength = 0;
                    m_csiParameters = 1;
                    m_state = State::Csi;
                } else if (startsString(c)) {
                    ++p;
                    m_state = State::String;
                } else {
                    m_state = State::Ground;
                }
            }
            break;
        }
        case State::Csi: {
            // Passed through as it is; only its parameters are looked at.
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == kEsc) {
                m_state = State::Ground;
                break;
            }
            ++p;
            if (c >= 0x30 && c <= 0x3f && m_csiParameters > kMaxCsiParameters) {
                // A byte of a dropped parameter; what came before it still passes.
                flush(p - 1);
                spanStart = p;
            } else if (c >= 0x20 && c <= 0x3f) {
                if (c == ';' || c == ':') {
                    if (++m_csiParameters > kMaxCsiParameters) {
                        flush(p - 1);
                        spanStart = p;
                        break;
                    }
                }
                if (m_csiLength < int(sizeof m_csi))
                    m_csi[m_csiLength] = char(c);
                ++m_csiLength;
            } else if (c >= 0x40 && c <= 0x7e) {
                m_state = State::Ground;
                if (c == 'J' && m_csiLength == 1 && m_csi[0] == '3' && handlers.eraseSavedLines) {
                    flush(p);
                    handlers.eraseSavedLines();
                }
            } else if (c == kCan || c == kSub) {
                m_state = State::Ground;
            }
            break;
        }
        case State::Osc: {
            const char *stop = findAny(p, end, true);
            appendPayload(p, stop);
            if (stop == end) {
                p = end;
                spanStart = end;
                break;
            }
            p = stop + 1;
            spanStart = p;
            if (*stop == kEsc) {
                m_state = State::OscEscape;
            } else if (*stop == kBel) {
                dispatch();
                m_state = State::Ground;
            } else { // CAN or SUB cancel the sequence
                m_payload.clear();
                m_overflow = false;
                m_state = State::Ground;
            }
            break;
        }
        case State::OscEscape: {
            dispatch();
            if (*p == '\\') {
                ++p;
                spanStart = p;
                m_state = State::Ground;
            } else {
                // Any other ESC ends the OSC and starts a new sequence.
                spanStart = p;
                m_state = State::Escape;
            }
            break;
        }
        case State::String: {
            const char *stop = findAny(p, end, true);
            if (stop == end) {
                p = end;
                break;
            }
            if (*stop != kEsc) {
                p = stop + 1;
                m_state = State::Ground;
                break;
            }
            if (stop + 1 == end) {
                flush(stop);
                spanStart = end;
                p = end;
                m_state = State::StringEscape;
                break;
            }
            if (stop[1] == '\\') {
                p = stop + 2;
                m_state = State::Ground;
            } else {
                // An escape inside the string ends it; close it cleanly for the emulator.
                flush(stop);
                pass("\x1b\\", 2);
                p = stop;
                m_state = State::Ground;
            }
            break;
        }
        case State::StringEscape: {
            if (*p == '\\') {
                pass("\x1b", 1);
                spanStart = p;
                ++p;
                m_state = State::Ground;
            } else {
                pass("\x1b\\", 2);
                spanStart = p;
                m_state = State::Escape;
            }
            break;
        }
        }
    }
    if (m_state == State::Ground || m_state == State::String || m_state == State::Csi)
        flush(end);
}

} // namespace corvane

/*
 * Runs a byte-level state machine over each read and keeps its state in members, so the next feed
 * resumes where this one stopped: a held ESC, a partial CSI, an OSC payload or a cut UTF-8
 * character. feed walks the bytes and collects control bytes into a pending span starting at
 * spanStart, which flush hands on. Printable runs and finished sequences go through handOn, which
 * holds back a trailing partial UTF-8 character and records the last printed character for the
 * repeat expansion in endCsi. OSC payloads go to the osc handler and SOS, PM and APC contents are
 * skipped. finish must be called when the stream ends to release a held character.
 */
#include "Platform/TerminalPreParser.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <QByteArrayView>

namespace corvane {

namespace {
constexpr char kEsc = 0x1b;
constexpr char kBel = 0x07;
// CAN and SUB cancel any sequence or string in progress.
constexpr char kCan = 0x18;
constexpr char kSub = 0x1a;

// ESC P (DCS), ESC X (SOS), ESC ^ (PM) and ESC _ (APC) begin strings that run to a terminator; of
// these, only DCS reaches the emulator.
bool startsString(char c)
{
    return c == 'P' || c == 'X' || c == '^' || c == '_';
}

// SOS, PM and APC: nothing in them is for the screen.
bool startsDroppedString(char c)
{
    return c == 'X' || c == '^' || c == '_';
}

// C0 controls and DEL only; bytes 0x80 and above count as text, so UTF-8 travels in printable
// spans.
bool isControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

// UTF-8 continuation bytes have the form 10xxxxxx.
bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length of the UTF-8 sequence a lead byte starts; 0 for anything else.
int sequenceLength(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // 0xC0, 0xC1 and leads above 0xF4 never start a well-formed sequence, so they give 0 and are
    // never held back waiting for more bytes.
    if (u >= 0xC2 && u <= 0xDF)
        return 2;
    if (u >= 0xE0 && u <= 0xEF)
        return 3;
    if (u >= 0xF0 && u <= 0xF4)
        return 4;
    return 0;
}

// The first terminator of an OSC or DCS body: BEL, CAN, SUB, and ESC when includeEsc is set; end
// when this read holds none.
const char *findAny(const char *p, const char *end, bool includeEsc)
{
    for (; p < end; ++p) {
        const char c = *p;
        if (c == kBel || c == kCan || c == kSub || (includeEsc && c == kEsc))
            return p;
    }
    return end;
}

// Like findAny but without BEL: inside SOS, PM and APC a BEL does not end the string.
const char *findStringEnd(const char *p, const char *end)
{
    for (; p < end; ++p) {
        const char c = *p;
        if (c == kEsc || c == kCan || c == kSub)
            return p;
    }
    return end;
}
} // namespace

// Also forgets the last printed character, so a repeat right after a reset is dropped;
// m_repeatLimit is kept.
void TerminalPreParser::reset()
{
    m_state = State::Ground;
    m_payload.clear();
    m_overflow = false;
    m_csi.clear();
    m_csiOverflow = false;
    m_csiParameters = 0;
    m_utf8Length = 0;
    m_utf8Needed = 0;
    m_lastLength = 0;
}

// Keeps the last character of a printed span for CSI b by walking back over continuation bytes,
// four bytes at most. For "a\xC3\xA9" (length 3), i goes from 2 to 1, stops at the lead byte 0xC3,
// and two bytes are stored.
void TerminalPreParser::rememberLastCharacter(const char *data, std::size_t length)
{
    if (length == 0)
        return;
    std::size_t i = length - 1;
    while (i > 0 && length - i < sizeof m_last && isContinuation(data[i]))
        --i;
    m_lastLength = int(std::min(length - i, sizeof m_last));
    std::memcpy(m_last, data + i, std::size_t(m_lastLength));
}

// Called once a CSI's final byte has been appended. The sequence is moved out of m_csi so the next
// CSI starts empty, and an overflowed sequence is dropped entirely.
void TerminalPreParser::endCsi(const Handlers &handlers)
{
    const QByteArray sequence = std::exchange(m_csi, QByteArray());
    if (std::exchange(m_csiOverflow, false))
        return;
    // ESC [ Ps b with nothing but parameters: repeat.
    if (sequence.endsWith('b')) {
        // body lies between ESC [ and the final b: for "\x1b[12b" (size 5) it is sliced(2, 2),
        // that is "12".
        const QByteArrayView body = QByteArrayView(sequence).sliced(2, sequence.size() - 3);
        // A private marker or intermediate byte makes it something other than a plain repeat, so
        // it passes to the emulator unchanged.
        const bool plain = std::all_of(body.begin(), body.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == ';' || c == ':';
        });
        if (plain) {
            qsizetype count = 0;
            // Only the first parameter counts. Clamping at each digit keeps a long number from
            // overflowing: "\x1b[99999b" with the default limit of 1920 gives 1920, and "\x1b[b"
            // or "\x1b[0b" give 1.
            for (const char c : body) {
                if (c < '0' || c > '9')
                    break;
                count = std::min<qsizetype>(count * 10 + (c - '0'), m_repeatLimit);
            }
            count = std::clamp<qsizetype>(count, 1, m_repeatLimit);
            if (m_lastLength == 0)
                return;
            QByteArray text;
            text.reserve(count * m_lastLength);
            for (qsizetype i = 0; i < count; ++i)
                text.append(m_last, m_lastLength);
            // The expansion goes out as printable text, so it becomes the new last character
            // itself.
            handOn(text.constData(), std::size_t(text.size()), true, handlers);
            return;
        }
    }
    handOn(sequence.constData(), std::size_t(sequence.size()), false, handlers);
    // Reported only after the sequence has been passed, and only for exactly ESC [ 3 J with no
    // other parameters.
    if (sequence == "\x1b[3J" && handlers.eraseSavedLines)
        handlers.eraseSavedLines();
}

// Every hand-on goes through here. A character held from an earlier span is first completed with
// continuation bytes from the front of this span; any non-continuation byte ends the wait.
void TerminalPreParser::handOn(const char *data, std::size_t length, bool printable, const Handlers &handlers)
{
    if (m_utf8Length > 0) {
        std::size_t taken = 0;
        while (m_utf8Length < m_utf8Needed && taken < length && isContinuation(data[taken]))
            m_utf8[m_utf8Length++] = data[taken++];
        // Every byte so far was a continuation and more are still needed, so the character stays
        // held.
        if (m_utf8Length < m_utf8Needed && taken == length)
            return; // still incomplete
        // Complete, or cut short by something else (then the emulator shows it as invalid).
        handlers.pass(m_utf8, std::size_t(m_utf8Length), true);
        rememberLastCharacter(m_utf8, std::size_t(m_utf8Length));
        m_utf8Length = 0;
        data += taken;
        length -= taken;
    }
    if (length == 0)
        return;
    // Only the last three bytes can hold the lead of an incomplete character. For the span
    // "ab\xE2\x82", i=3 is a continuation and i=2 is the lead 0xE2, which needs 3 bytes but has 2.
    // Those two bytes are held and "ab" is passed.
    if (printable) {
        // A character cut at the end waits for its remaining bytes.
        const std::size_t lookBack = std::min<std::size_t>(length, 3);
        for (std::size_t i = length; i-- > length - lookBack;) {
            if (isContinuation(data[i]))
                continue;
            const int needed = sequenceLength(data[i]);
            if (needed > 0 && length - i < std::size_t(needed)) {
                m_utf8Needed = needed;
                m_utf8Length = int(length - i);
                std::memcpy(m_utf8, data + i, length - i);
                length = i;
            }
            // The scan stops at the first non-continuation byte from the end; a complete character
            // there needs no hold.
            break;
        }
        // The whole span was a partial character, so nothing is passed now.
        if (length == 0)
            return;
        rememberLastCharacter(data, length);
    }
    handlers.pass(data, length, printable);
}

// Passes a held partial character as printable so its bytes are not lost. m_utf8Needed is left as
// it is, since it is read only while m_utf8Length is above zero.
void TerminalPreParser::finish(const Handlers &handlers)
{
    if (m_utf8Length == 0)
        return;
    handlers.pass(m_utf8, std::size_t(m_utf8Length), true);
    m_utf8Length = 0;
}

// Bytes for the emulator are not handed on one by one. spanStart marks the start of the pending
// run; each state either extends it by advancing p or calls flush before handing on anything else,
// so order is kept. Bytes to drop or hold (OSC, dropped strings, CSI) are skipped by moving
// spanStart past them.
void TerminalPreParser::feed(const char *data, std::size_t length, const Handlers &handlers)
{
    const char *p = data;
    const char *const end = data + length;
    const char *spanStart = p;
    // Hands on the control bytes since spanStart.
    auto flush = [&](const char *upTo) {
        if (upTo > spanStart)
            handOn(spanStart, std::size_t(upTo - spanStart), false, handlers);
        spanStart = upTo;
    };
    auto passLiteral = [&](const char *bytes, std::size_t n) { handOn(bytes, n, false, handlers); };
    // Once the payload would pass kMaxPayload it is cleared, and later bytes are ignored until the
    // OSC ends, so dispatch drops it whole.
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
    // m_csi starts with ESC [ so the whole sequence can be handed on later. The count starts at
    // one because the first parameter has no separator.
    auto beginCsi = [&]() {
        m_csi = QByteArrayLiteral("\x1b[");
        m_csiOverflow = false;
        m_csiParameters = 1;
        m_state = State::Csi;
    };
    // Past kMaxCsiLength the sequence is marked overflowed and cleared, so endCsi and
    // passPartialCsi pass nothing for it.
    auto appendCsi = [&](char c) {
        if (m_csiOverflow)
            return;
        if (m_csi.size() >= kMaxCsiLength) {
            m_csiOverflow = true;
            m_csi.clear();
            return;
        }
        m_csi.append(c);
    };
    // A sequence cut short passes as far as it went; the emulator drops it too.
    auto passPartialCsi = [&]() {
        if (!m_csiOverflow && !m_csi.isEmpty())
            handOn(m_csi.constData(), std::size_t(m_csi.size()), false, handlers);
        m_csi.clear();
        m_csiOverflow = false;
    };

    while (p < end) {
        switch (m_state) {
        case State::Ground: {
            // The longest run of non-control bytes goes out as one printable span.
            const char *text = p;
            while (text < end && !isControl(*text))
                ++text;
            if (text > p) {
                flush(p);
                handOn(p, std::size_t(text - p), true, handlers);
                p = spanStart = text;
                break;
            }
            if (*p != kEsc) {
                ++p; // a control passes with the span
                break;
            }
            const char *esc = p;
            if (esc + 1 == end) {
                // Hold the ESC until the next read tells what it starts.
                flush(esc);
                p = spanStart = end;
                m_state = State::Escape;
                break;
            }
            const char next = esc[1];
            // For OSC, CSI and dropped strings, the ESC and its introducer are skipped rather than
            // passed.
            if (next == ']') {
                flush(esc);
                p = spanStart = esc + 2;
                beginOsc();
            } else if (next == '[') {
                flush(esc);
                p = spanStart = esc + 2;
                beginCsi();
            } else if (startsDroppedString(next)) {
                flush(esc);
                p = spanStart = esc + 2;
                m_state = State::Dropped;
            } else if (startsString(next)) {
                // Only DCS gets here, because SOS, PM and APC are tested first. Its introducer
                // stays in the pending span and goes to the emulator.
                p = esc + 2;
                m_state = State::String;
            } else {
                // The ESC stays in the span, and EscapeSequence takes the bytes after it.
                p = esc + 1;
                m_state = State::EscapeSequence;
            }
            break;
        }
        case State::Escape: {
            // The held ESC has not been passed on yet.
            const char c = *p;
            // For OSC, CSI and dropped strings the held ESC is never passed, just as Ground would
            // skip it.
            if (c == ']') {
                p = spanStart = p + 1;
                beginOsc();
            } else if (startsDroppedString(c)) {
                p = spanStart = p + 1;
                m_state = State::Dropped;
            } else if (c == '[') {
                p = spanStart = p + 1;
                beginCsi();
            } else {
                // Otherwise the held ESC goes out alone, and the current byte starts a new span.
                passLiteral("\x1b", 1);
                spanStart = p;
                if (startsString(c)) {
                    ++p;
                    m_state = State::String;
                } else {
                    m_state = State::EscapeSequence;
                }
            }
            break;
        }
        case State::EscapeSequence: {
            // Intermediates, then one final byte; a control ends it unfinished.
            const auto c = static_cast<unsigned char>(*p);
            // The control is left at p for Ground to handle, so it is not swallowed.
            if (isControl(char(c))) {
                m_state = State::Ground;
                break;
            }
            ++p;
            // Bytes 0x20 to 0x2f are intermediates and keep the sequence open; any other byte is
            // its final byte. ESC ( B takes two steps: ( is an intermediate and B is the final
            // byte.
            if (c < 0x20 || c > 0x2f)
                m_state = State::Ground;
            break;
        }
        case State::Csi: {
            // Held until it ends; only its parameters are looked at.
            const unsigned char c = static_cast<unsigned char>(*p);
            // An ESC aborts the sequence: what was held goes out, and the ESC is read again in
            // Ground.
            if (c == kEsc) {
                passPartialCsi();
                spanStart = p;
                m_state = State::Ground;
                break;
            }
            ++p;
            // spanStart follows every consumed byte, because CSI bytes live in m_csi, not in the
            // span.
            spanStart = p;
            if (c == kCan || c == kSub) {
                appendCsi(char(c));
                passPartialCsi();
                m_state = State::Ground;
            } else if (isControl(char(c))) {
                // Acted on inside the sequence, so it may go ahead of it.
                passLiteral(p - 1, 1);
            } else if (c >= 0x30 && c <= 0x3f && m_csiParameters > kMaxCsiParameters) {
                // A byte of a dropped parameter.
            } else if ((c == ';' || c == ':') && ++m_csiParameters > kMaxCsiParameters) {
                // The separator of the first dropped parameter.
            } else if (c >= 0x40 && c <= 0x7e) {
                // The state becomes Ground before endCsi, so isIdle() already answers true while
                // the handlers run.
                appendCsi(char(c));
                m_state = State::Ground;
                endCsi(handlers);
            } else {
                // Parameter and intermediate bytes within the limits are kept. The sixteenth
                // separator raises the count to 17 and is dropped, as is every parameter byte
                // after it, so sixteen parameters remain.
                appendCsi(char(c));
            }
            break;
        }
        case State::Osc: {
            // The whole run up to a terminator goes into the payload at once; a read that ends
            // mid-OSC keeps the state for the next feed.
            const char *stop = findAny(p, end, true);
            appendPayload(p, stop);
            if (stop == end) {
                p = spanStart = end;
                break;
            }
            p = spanStart = stop + 1;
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
        case State::OscEscape:
            // An ESC inside an OSC ends it whatever follows, so the payload is dispatched before
            // the next byte is looked at.
            dispatch();
            [[fallthrough]];
        case State::DroppedEscape: {
            // A backslash completes the ST and is swallowed.
            if (*p == '\\') {
                p = spanStart = p + 1;
                m_state = State::Ground;
            } else {
                // Any other ESC ends the string and starts a new sequence.
                spanStart = p;
                m_state = State::Escape;
            }
            break;
        }
        case State::Dropped: {
            const char *stop = findStringEnd(p, end);
            // The contents are skipped by moving spanStart past them.
            if (stop == end) {
                p = spanStart = end;
                break;
            }
            if (*stop != kEsc) { // CAN or SUB cancel the string
                p = spanStart = stop + 1;
                m_state = State::Ground;
                break;
            }
            // An ESC at the end of a read leaves the next byte to decide between ST and a new
            // sequence.
            if (stop + 1 == end) {
                p = spanStart = end;
                m_state = State::DroppedEscape;
                break;
            }
            // ST ends the string; any other ESC ends it and starts a new sequence.
            p = spanStart = stop[1] == '\\' ? stop + 2 : stop;
            m_state = State::Ground;
            break;
        }
        case State::String: {
            // DCS bytes are not copied: p advances while spanStart stays, so they pass later in
            // the pending span. A BEL, CAN or SUB ends the string and passes with it.
            const char *stop = findAny(p, end, true);
            if (stop == end) {
                // A read that ends mid-string passes what it read through the final flush.
                p = end;
                break;
            }
            if (*stop != kEsc) {
                p = stop + 1;
                m_state = State::Ground;
                break;
            }
            if (stop + 1 == end) {
                // flush stops before the ESC and holds it, so StringEscape can pass either ESC
                // alone or ESC \.
                flush(stop);
                p = spanStart = end;
                m_state = State::StringEscape;
                break;
            }
            if (stop[1] == '\\') {
                p = stop + 2;
                m_state = State::Ground;
            } else {
                // An escape inside the string ends it; close it cleanly for the emulator.
                flush(stop);
                passLiteral("\x1b\\", 2);
                // p stays on the ESC, so Ground reads it again as the start of the next sequence.
                p = stop;
                m_state = State::Ground;
            }
            break;
        }
        case State::StringEscape: {
            if (*p == '\\') {
                passLiteral("\x1b", 1);
                spanStart = p;
                ++p;
                m_state = State::Ground;
            } else {
                // The string is closed with ESC \, and the held ESC is then decided as one held by
                // Ground.
                passLiteral("\x1b\\", 2);
                spanStart = p;
                m_state = State::Escape;
            }
            break;
        }
        }
    }
    // Only in these states does the pending span hold bytes meant for the emulator.
    if (m_state == State::Ground || m_state == State::String || m_state == State::Csi ||
        m_state == State::EscapeSequence)
        flush(end);
}

} // namespace corvane

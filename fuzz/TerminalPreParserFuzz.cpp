// The pre-parser must hand on the same bytes, commands and erases however the
// stream is cut into reads.
#include <cstdlib>
#include <vector>

#include "FuzzInput.h"
#include "Platform/TerminalPreParser.h"

using namespace corvane;

namespace {

struct Event
{
    char kind; // 'p' passed bytes (runs merged), 'o' command payload, 'e' erase
    QByteArray bytes;
    bool operator==(const Event &) const = default;
};

struct Recorder
{
    std::vector<Event> events;
    TerminalPreParser::Handlers handlers{
        [this](const char *data, std::size_t length, bool) {
            if (events.empty() || events.back().kind != 'p')
                events.push_back({'p', {}});
            events.back().bytes.append(data, qsizetype(length));
        },
        [this](const QByteArray &payload) {
            if (payload.size() > TerminalPreParser::kMaxPayload)
                std::abort();
            events.push_back({'o', payload});
        },
        [this] { events.push_back({'e', {}}); }};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Recorder whole;
    TerminalPreParser wholeParser;
    wholeParser.feed(reinterpret_cast<const char *>(data), size, whole.handlers);

    Recorder cut;
    TerminalPreParser cutParser;
    fuzz::Reads(data, size).forEach([&](const uint8_t *read, size_t length) {
        cutParser.feed(reinterpret_cast<const char *>(read), length, cut.handlers);
    });
    if (whole.events != cut.events) {
        for (const auto *recorder : {&whole, &cut}) {
            qWarning("%s:", recorder == &whole ? "whole" : "cut");
            for (const Event &event : recorder->events)
                qWarning("  %c %s", event.kind, event.bytes.toPercentEncoding(" ").constData());
        }
        std::abort();
    }

    // After a reset the parser starts from the ground state again.
    Recorder again;
    wholeParser.reset();
    wholeParser.feed(reinterpret_cast<const char *>(data), size, again.handlers);
    if (again.events != whole.events)
        std::abort();
    return 0;
}

// Small readers of what other programs print or write: the login shell's PATH, the agent's
// "auth status", and the presence log read in tails as it grows. Never a crash; the tail,
// read in any cuts, gives the events a single read of the whole gives, and each cut
// consumes up to a line feed only.
#include <cstdlib>

#include "FuzzInput.h"
#include "Services/ClaudeCodeService.h"
#include "Services/Presence/PresenceReconciler.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    if (const auto path = ClaudeCodeService::parseShellPATH(input); path && path->isEmpty())
        std::abort();
    (void)ClaudeCodeService::parseAuthStatus(input);

    qint64 wholeConsumed = 0;
    const QList<PresenceEvent> whole = PresenceReconciler::decodeTail(input, false, &wholeConsumed);
    if (wholeConsumed < 0 || wholeConsumed > input.size() || (wholeConsumed > 0 && input.at(wholeConsumed - 1) != '\n'))
        std::abort();
    QList<PresenceEvent> pieces;
    qint64 offset = 0;
    qint64 written = 0;
    fuzz::Reads(data, size).forEach([&](const uint8_t *, size_t length) {
        written += qint64(length);
        qint64 consumed = 0;
        pieces += PresenceReconciler::decodeTail(input.mid(offset, written - offset), false, &consumed);
        offset += consumed;
    });
    if (offset != wholeConsumed || pieces != whole)
        std::abort();
    return 0;
}

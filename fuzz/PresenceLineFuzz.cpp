// Presence lines written by any process of the user: the direct scan must decode every line
// exactly as the general JSON reader does, the same event or the same rejection, also when
// one decoder reads many lines in a row and shares text between them.
#include <cstdlib>

#include "FuzzInput.h"
#include "Services/Presence/PresenceEventCodec.h"
#include "Services/Presence/PresenceLineDecoder.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    PresenceLineDecoder decoder;
    for (const QByteArray &line : input.split('\n')) {
        if (decoder.decode(line) != PresenceEventCodec::decodeJson(line))
            std::abort();
    }
    return 0;
}

// History records in the graph format, with parents and decorations.
#include "FuzzInput.h"
#include "Services/GitService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    corvane::GitService::parseGraphCommits(QByteArrayView(data, qsizetype(size)));
    corvane::GitService::parseDecorations(corvane::fuzz::text(data, size));
    return 0;
}

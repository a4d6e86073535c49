// `git branch -a --format=…` output; the dates go through the ISO date reader.
#include "FuzzInput.h"
#include "Services/GitService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    corvane::GitService::parseBranches(corvane::fuzz::text(data, size));
    return 0;
}

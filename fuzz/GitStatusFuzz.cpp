// `git status --porcelain=v1 -z` output.
#include "FuzzInput.h"
#include "Services/GitService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    corvane::GitService::parseStatus(corvane::fuzz::bytes(data, size));
    return 0;
}

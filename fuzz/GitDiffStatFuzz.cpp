// `git diff --numstat -z` and `--name-status -z` output.
#include "FuzzInput.h"
#include "Services/GitService.h"

using corvane::GitService;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output = corvane::fuzz::bytes(data, size);
    GitService::parseNumstat(output);
    GitService::parseNameStatus(output);
    GitService::parseNameStatusZ(output);
    return 0;
}

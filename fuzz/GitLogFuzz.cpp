// `git log` commit records in the commit-list format.
#include "FuzzInput.h"
#include "Services/GitService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    corvane::GitService::parseCommitLog(QByteArrayView(data, qsizetype(size)));
    return 0;
}

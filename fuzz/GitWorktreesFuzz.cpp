// `git worktree list --porcelain` output.
#include "FuzzInput.h"
#include "Services/GitService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    corvane::GitService::parseWorktrees(corvane::fuzz::text(data, size));
    return 0;
}

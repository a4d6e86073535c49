// `git tag -l --format=…` and `git ls-remote` output.
#include <QSet>

#include "FuzzInput.h"
#include "Services/GitService.h"

using corvane::GitService;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString output = corvane::fuzz::text(data, size);
    // The pushed tag names read from the input go on to the tag-list reader, so one input
    // exercises both readers together.
    const QSet<QString> pushed = GitService::parseRemoteTagNames(output);
    GitService::parseTagList(output, pushed);
    GitService::remoteHeadSHA(output, QStringLiteral("refs/heads/main"));
    return 0;
}

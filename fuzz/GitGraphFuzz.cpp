// `git log --all` records in the graph format, with parents and decorations.
#include <QSet>

#include "FuzzInput.h"
#include "Services/GitService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QSet<QString> remotes{QStringLiteral("origin"), QStringLiteral("up/stream")};
    corvane::GitService::parseGraphCommits(QByteArrayView(data, qsizetype(size)), remotes);
    corvane::GitService::parseDecorations(corvane::fuzz::text(data, size), remotes);
    return 0;
}

#include "ViewModels/BuildRunState.h"

#include <QTextBoundaryFinder>

namespace corvane {

void BuildRunState::appendOutput(const QString &chunk)
{
    output += chunk;
    if (output.size() > kOutputLimit) {
        // Cut at a character boundary, never inside a surrogate pair or a cluster.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, output);
        finder.setPosition(output.size() - kOutputKept);
        if (!finder.isAtBoundary())
            finder.toNextBoundary();
        const qsizetype cut = finder.position() < 0 ? output.size() - kOutputKept : finder.position();
        output.remove(0, cut);
        m_dropped += cut;
    }
    Q_EMIT changed();
}

void BuildRunState::resetOutput()
{
    output.clear();
    m_dropped = 0;
    ++m_revision;
}

} // namespace corvane

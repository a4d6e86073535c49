#include "ViewModels/BuildRunState.h"

#include <algorithm>

#include <QTextBoundaryFinder>

namespace corvane {

void BuildRunState::appendOutput(const QString &chunk)
{
    output += chunk;
    if (output.size() > kOutputLimit) {
        // Cut at a character boundary, never inside a surrogate pair or a cluster. Only the
        // text around the cut is looked at: a flood cuts hundreds of times, and analysing the
        // whole kept text each time cost more than the rest of the stream.
        constexpr qsizetype kContext = 64;
        const qsizetype wanted = output.size() - kOutputKept;
        qsizetype from = std::max<qsizetype>(0, wanted - kContext);
        if (from > 0 && output.at(from).isLowSurrogate())
            --from;
        // Flags pair their regional indicators from the start of a run of them: the context
        // begins where such a run begins.
        const auto regionalBefore = [this](qsizetype at) {
            if (at < 2 || !output.at(at - 2).isHighSurrogate() || !output.at(at - 1).isLowSurrogate())
                return false;
            const char32_t code = QChar::surrogateToUcs4(output.at(at - 2), output.at(at - 1));
            return code >= 0x1F1E6 && code <= 0x1F1FF;
        };
        while (regionalBefore(from))
            from -= 2;
        const qsizetype to = std::min(output.size(), wanted + kContext);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, output.constData() + from, to - from);
        finder.setPosition(wanted - from);
        if (!finder.isAtBoundary())
            finder.toNextBoundary();
        qsizetype cut = finder.position() < 0 ? wanted : from + finder.position();
        if (finder.position() < 0 && cut < output.size() && output.at(cut).isLowSurrogate())
            ++cut;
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

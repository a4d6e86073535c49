#pragma once

#include <QString>
#include <QStringView>

namespace corvane {

// A bounded look at text that may be huge (a file an agent wants to write, a long command):
// the first lines up to a line and character budget, with runs of blank lines folded into one
// marked line so that what follows them stays in view.
struct TextPreview
{
    static constexpr int kMaxLines = 40;
    static constexpr int kMaxChars = 4096;

    QString text;
    // Source lines not shown at all.
    qsizetype moreLines = 0;
    // The last shown line was cut at the character budget.
    bool lineCut = false;
    // Blank runs were folded.
    bool collapsed = false;

    bool isWhole() const { return moreLines == 0 && !lineCut && !collapsed; }
    // "… 12 more lines", or empty when nothing was left out.
    QString footer() const;

    static TextPreview of(QStringView full, int maxLines = kMaxLines, int maxChars = kMaxChars);
};

} // namespace corvane

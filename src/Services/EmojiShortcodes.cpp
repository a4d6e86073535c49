/*
 * Builds the shortcode-to-emoji hash from the compiled-in rows of names and UTF-8 emoji, once, on
 * the first call; a name listed twice keeps its later row.
 */
#include "Services/EmojiShortcodes.h"

namespace corvane {

namespace {

struct Row
{
    const char *name;
    const char *emoji;
};

constexpr Row kRows[] = {
#include "EmojiTable.inc"
};

} // namespace

namespace EmojiShortcodes {

const QHash<QString, QString> &map()
{
    // A function-local static, so C++ runs this initialiser once, even under concurrent first
    // calls.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> built;
        built.reserve(qsizetype(std::size(kRows)));
        for (const Row &row : kRows)
            built.insert(QString::fromLatin1(row.name), QString::fromUtf8(row.emoji));
        return built;
    }();
    return table;
}

} // namespace EmojiShortcodes

} // namespace corvane

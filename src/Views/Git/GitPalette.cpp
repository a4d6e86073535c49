/*
 * Maps named colours, author names and graph lane numbers to sRGB colours. kPairs holds a
 * light/dark pair for each Named value and is indexed by the enum's value, so its order must
 * follow the enum. The author and lane pickers each choose a Named from their own palette, and
 * color then looks up the pair for the appearance.
 */
#include "Views/Git/GitPalette.h"

#include <array>
#include <cstdlib>

namespace corvane::GitPalette {

namespace {

struct Pair
{
    QRgb light;
    QRgb dark;
};

// In the order of Named.
constexpr std::array<Pair, 11> kPairs{{
    {qRgb(50, 173, 230), qRgb(100, 210, 255)}, // cyan
    {qRgb(0, 199, 190), qRgb(99, 230, 226)},   // mint
    {qRgb(255, 45, 85), qRgb(255, 55, 95)},    // pink
    {qRgb(255, 149, 0), qRgb(255, 159, 10)},   // orange
    {qRgb(175, 82, 222), qRgb(191, 90, 242)},  // purple
    {qRgb(255, 204, 0), qRgb(255, 214, 10)},   // yellow
    {qRgb(52, 199, 89), qRgb(48, 209, 88)},    // green
    {qRgb(88, 86, 214), qRgb(94, 92, 230)},    // indigo
    {qRgb(0, 122, 255), qRgb(10, 132, 255)},   // blue
    {qRgb(255, 59, 48), qRgb(255, 69, 58)},    // red
    {qRgb(48, 176, 199), qRgb(64, 200, 224)},  // teal
}};

constexpr std::array<Named, 8> kAuthorPalette{Named::cyan,   Named::mint,   Named::pink,  Named::orange,
                                              Named::purple, Named::yellow, Named::green, Named::indigo};
constexpr std::array<Named, 11> kLanePalette{Named::cyan,   Named::blue,  Named::purple, Named::pink,
                                             Named::red,    Named::orange, Named::green, Named::teal,
                                             Named::indigo, Named::mint,  Named::yellow};

} // namespace

QColor color(Named named, bool isDark)
{
    const Pair &pair = kPairs[size_t(named)];
    return QColor::fromRgb(isDark ? pair.dark : pair.light);
}

Named authorColorName(const QString &author)
{
    long long sum = 0;
    // Each byte is read as unsigned (0–255), so the sum is never negative. Example: "ab" gives 97
    // + 98 = 195, and 195 % 8 = 3, which is orange. An empty name sums to 0, which is cyan.
    for (const char byte : author.toUtf8())
        sum += static_cast<unsigned char>(byte);
    return kAuthorPalette[size_t(std::llabs(sum) % qsizetype(kAuthorPalette.size()))];
}

QColor colorForAuthor(const QString &author, bool isDark)
{
    return color(authorColorName(author), isDark);
}

Named laneColorName(int lane)
{
    const int n = int(kLanePalette.size());
    // The second modulo brings negative lanes into range. Lane -1 gives -1 % 11 = -1, then +11 =
    // 10, which is yellow. Lane 11 wraps to 0, which is cyan.
    return kLanePalette[size_t(((lane % n) + n) % n)];
}

QColor laneColor(int lane, bool isDark)
{
    return color(laneColorName(lane), isDark);
}

} // namespace corvane::GitPalette

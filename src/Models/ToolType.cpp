/*
 * Maps a tool's name to a ToolType, and each ToolType to an icon name and a named system colour.
 * systemColor then turns that colour into an RGB shade for light or dark appearance. from searches
 * a small static name table, while icon and color index kKinds by the enum's numeric value.
 */
#include "Models/ToolType.h"

#include <array>

namespace corvane {

namespace {

// One row of presentation data for one ToolType.
struct Kind
{
    ToolType type;
    const char *icon;
    SystemColor color;
};

// kind indexes this table by the enum's numeric value. The rows must therefore stay in ToolType's
// declaration order, one per case, and a new case needs both a row here and a larger array size.
constexpr std::array<Kind, 13> kKinds{{
    {ToolType::read, "doc.text", SystemColor::blue},
    {ToolType::edit, "pencil", SystemColor::orange},
    {ToolType::write, "doc.badge.plus", SystemColor::green},
    {ToolType::bash, "terminal", SystemColor::purple},
    {ToolType::grep, "magnifyingglass", SystemColor::cyan},
    {ToolType::glob, "folder.badge.magnifyingglass", SystemColor::cyan},
    {ToolType::agent, "person.2", SystemColor::pink},
    {ToolType::webFetch, "globe", SystemColor::indigo},
    {ToolType::webSearch, "magnifyingglass.circle", SystemColor::indigo},
    {ToolType::lsp, "chevron.left.forwardslash.chevron.right", SystemColor::teal},
    {ToolType::skill, "wand.and.stars", SystemColor::yellow},
    {ToolType::task, "checklist", SystemColor::mint},
    {ToolType::other, "gearshape", SystemColor::gray},
}};

const Kind &kind(ToolType type)
{
    // Precondition: type is one of the declared cases, because the index is not checked.
    return kKinds[std::size_t(type)];
}

} // namespace

ToolType ToolTypes::from(const QString &toolName)
{
    struct Name
    {
        QLatin1StringView name;
        ToolType type;
    };
    // Several task tool names share ToolType::task. Any name not listed maps to other.
    static constexpr Name kNames[] = {
        {QLatin1StringView("Read"), ToolType::read},
        {QLatin1StringView("Edit"), ToolType::edit},
        {QLatin1StringView("Write"), ToolType::write},
        {QLatin1StringView("Bash"), ToolType::bash},
        {QLatin1StringView("Grep"), ToolType::grep},
        {QLatin1StringView("Glob"), ToolType::glob},
        {QLatin1StringView("Agent"), ToolType::agent},
        {QLatin1StringView("WebFetch"), ToolType::webFetch},
        {QLatin1StringView("WebSearch"), ToolType::webSearch},
        {QLatin1StringView("LSP"), ToolType::lsp},
        {QLatin1StringView("Skill"), ToolType::skill},
        {QLatin1StringView("Task"), ToolType::task},
        {QLatin1StringView("TaskCreate"), ToolType::task},
        {QLatin1StringView("TaskUpdate"), ToolType::task},
        {QLatin1StringView("TaskOutput"), ToolType::task},
    };
    // Comparison is a linear scan and exact, case included: "read" or "bash" yields other.
    for (const Name &entry : kNames) {
        if (toolName == entry.name)
            return entry.type;
    }
    return ToolType::other;
}

QString ToolTypes::icon(ToolType type)
{
    // Each call builds a new QString from the table's literal.
    return QString::fromLatin1(kind(type).icon);
}

SystemColor ToolTypes::color(ToolType type)
{
    return kind(type).color;
}

QColor systemColor(SystemColor color, bool isDark)
{
    // The platform's published light and dark shades of its named colours.
    switch (color) {
    case SystemColor::blue:
        return isDark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    case SystemColor::orange:
        return isDark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
    case SystemColor::green:
        return isDark ? QColor(0x30, 0xD1, 0x58) : QColor(0x34, 0xC7, 0x59);
    case SystemColor::purple:
        return isDark ? QColor(0xBF, 0x5A, 0xF2) : QColor(0xAF, 0x52, 0xDE);
    case SystemColor::cyan:
        return isDark ? QColor(0x64, 0xD2, 0xFF) : QColor(0x32, 0xAD, 0xE6);
    case SystemColor::pink:
        return isDark ? QColor(0xFF, 0x37, 0x5F) : QColor(0xFF, 0x2D, 0x55);
    case SystemColor::indigo:
        return isDark ? QColor(0x5E, 0x5C, 0xE6) : QColor(0x58, 0x56, 0xD6);
    case SystemColor::teal:
        return isDark ? QColor(0x40, 0xC8, 0xE0) : QColor(0x30, 0xB0, 0xC7);
    case SystemColor::yellow:
        return isDark ? QColor(0xFF, 0xD6, 0x0A) : QColor(0xFF, 0xCC, 0x00);
    case SystemColor::mint:
        return isDark ? QColor(0x63, 0xE6, 0xE2) : QColor(0x00, 0xC7, 0xBE);
    // Gray is the same shade in both appearances.
    case SystemColor::gray:
        return QColor(0x8E, 0x8E, 0x93);
    case SystemColor::red:
        return isDark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
    }
    // Reached only for a value outside the enum, which gets the gray shade.
    return QColor(0x8E, 0x8E, 0x93);
}

} // namespace corvane

#pragma once

#include <compare>
#include <optional>
#include <utility>

#include <QString>

#include "Models/DiffModel.h"
#include "Views/Git/DiffCopySelection.h"

namespace corvane {

// Characters selected with the pointer in the text of one diff column, from an anchor to a
// focus position; apart from the line selection of the number gutter. Rows index the same
// lists as DiffCopySelection.
struct DiffTextSelection
{
    using Column = DiffCopySelection::Column;

    struct Position
    {
        int row = 0;
        int offset = 0; // in characters of the row's text
        friend auto operator<=>(const Position &, const Position &) = default;
    };

    std::optional<Column> column;
    Position anchor;
    Position focus;

    bool isEmpty() const { return !column || anchor == focus; }
    // The characters [first, second) of a row's text, and whether its line break is selected too;
    // none when the row holds nothing of the selection.
    struct Span
    {
        int from = 0;
        int to = 0;
        bool lineBreak = false;
    };
    std::optional<Span> span(Column c, int row, int length) const;
    // Rows without a cell in the column (split filler cells) give no line.
    QString text(const DiffModel &model) const;

    // The text a column shows in a row; none for a filler cell or a row outside the model.
    static std::optional<QString> cellText(const DiffModel &model, Column c, int row);
    // Tabs stop every `tabWidth` columns.
    static int displayColumn(const QString &text, int offset, int tabWidth);
    // The character boundary nearest to a display column (fractional, may lie outside the text).
    static int offsetAt(const QString &text, double column, int tabWidth);

    friend bool operator==(const DiffTextSelection &, const DiffTextSelection &) = default;
};

} // namespace corvane

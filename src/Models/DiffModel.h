#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

namespace corvane {

// A unified patch read into the rows that diff screens draw: one row per patch line
// (unified layout) and side-by-side rows where each removed line stands beside the
// added line that replaced it. Built in one pass; every text gives a model.
struct DiffModel
{
    enum class LineKind
    {
        context,
        added,
        removed,
        hunkHeader
    };
    enum class CellKind
    {
        context,
        added,
        removed,
        empty
    };

    struct Line
    {
        QUuid id;
        LineKind kind = LineKind::context;
        std::optional<int> oldLineNumber;
        std::optional<int> newLineNumber;
        QString text;
    };

    struct SplitRow
    {
        QUuid id;
        std::optional<int> leftNumber;
        std::optional<QString> leftText;
        CellKind leftKind = CellKind::empty;
        std::optional<int> rightNumber;
        std::optional<QString> rightText;
        CellKind rightKind = CellKind::empty;
    };

    DiffModel() = default;
    explicit DiffModel(QStringView patch);

    QList<Line> lines;
    QList<SplitRow> splitRows;

private:
    struct HunkRange
    {
        int oldStart = 0;
        int newStart = 0;
        // Line counts of the two sides; absent when the header does not give readable ones.
        std::optional<int> oldCount;
        std::optional<int> newCount;
    };
    static std::optional<HunkRange> parseHunkHeader(QStringView line);
};

} // namespace corvane

// Every member moves as plain bytes (QString, QUuid and optionals of them), so lists of rows
// grow by memmove instead of element-wise moves.
Q_DECLARE_TYPEINFO(corvane::DiffModel::Line, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(corvane::DiffModel::SplitRow, Q_RELOCATABLE_TYPE);

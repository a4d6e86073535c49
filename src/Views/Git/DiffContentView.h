#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QUuid>

#include "Platform/Widgets/AsciiGlyphRun.h"
#include "Models/AppTheme.h"
#include "Models/DiffModel.h"
#include "Models/DiffViewMode.h"
#include "Views/Git/DiffCopySelection.h"
#include "Views/Git/DiffTextSelection.h"

class QPushButton;
class QTimer;

namespace corvane {

// One coloured run of a highlighted line: characters [start, start + length).
struct DiffHighlightRun
{
    int start = 0;
    int length = 0;
    QColor color;
    bool operator==(const DiffHighlightRun &) const = default;
};
// Per line the runs of one text; none when highlighting failed. Runs on a worker thread.
using DiffHighlighter =
    std::function<std::optional<QList<QList<DiffHighlightRun>>>(const QStringList &lines, const QString &extension,
                                                                bool dark)>;

// The one diff renderer: a unified patch of one file drawn as one list of lines or as two
// columns (old left, new right), with numbers, markers, change colours and optional syntax
// colours. Only the rows in view are painted; the patch is parsed (and highlighted) off the GUI
// thread, and a newer patch always wins over a parse still running. Lines are selected by
// dragging in the number gutter and copied with the chip or Ctrl+C (DiffCopyOwner); text is
// selected by dragging over it within one column and copied with Ctrl+C while the view has focus.
class DiffContentView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    using Column = DiffCopySelection::Column;

    struct Parsed
    {
        DiffModel model;
        QList<std::optional<int>> leftHiIndex;
        QList<std::optional<int>> rightHiIndex;
        QList<std::optional<int>> unifiedHiIndex;
        // Widest text of each layout's cells, in characters (tabs counted as kTabWidth).
        int unifiedColumns = 0;
        int leftColumns = 0;
        int rightColumns = 0;
    };
    struct Highlighted
    {
        std::optional<QList<QList<DiffHighlightRun>>> left;
        std::optional<QList<QList<DiffHighlightRun>>> right;
        std::optional<QList<QList<DiffHighlightRun>>> unified;
    };

    static constexpr int kTabWidth = 4;
    static constexpr int kPadding = 4;
    static constexpr int kEmbeddedPadding = 12;
    static constexpr int kPlaceholderRowHeight = 17;
    static constexpr int kDidCopyMs = 1200;

    DiffContentView(const QString &patch, const QString &filename, const AppTheme &theme,
                    const QString &fileExtension, DiffViewMode mode, bool embedded = false,
                    DiffHighlighter highlighter = {}, QWidget *parent = nullptr);
    ~DiffContentView() override;

    // Pure: the model and the highlight positions of every row.
    static Parsed parse(QStringView patch);
    // The texts a highlighter is handed per layout, in row order.
    static QStringList leftTexts(const DiffModel &model);
    static QStringList rightTexts(const DiffModel &model);
    static QStringList unifiedTexts(const DiffModel &model);

    QString patch() const { return m_patch; }
    // Keeps the current rows on screen until the new parse arrives.
    void setPatch(const QString &patch);
    DiffViewMode mode() const { return m_mode; }
    void setMode(DiffViewMode mode);
    bool isEmbedded() const { return m_embedded; }

    std::shared_ptr<const Parsed> parsed() const { return m_parsed; }
    const Highlighted &highlighted() const { return m_highlighted; }
    const DiffCopySelection &selection() const { return m_selection; }
    QUuid selectionId() const { return m_selectionId; }
    // The selected lines as they are copied; none without a complete range.
    std::optional<QString> selectedText() const;
    void copySelection();
    bool didCopy() const { return m_didCopy; }
    const DiffTextSelection &textSelection() const { return m_textSelection; }
    bool hasTextSelection() const { return m_parsed && !m_textSelection.isEmpty(); }
    QString selectedCellText() const;
    void copyTextSelection();
    // The point in viewport coordinates at a character boundary of a row's text in a column.
    QPoint textPoint(Column column, int row, int offset) const;
    QPushButton *copyChip() const { return m_copyChip; }

    int rowHeight() const { return m_rowHeight; }
    int rowCount() const;
    // The gutter of a row in viewport coordinates; empty when the row has no selectable gutter.
    QRect gutterRect(Column column, int row) const;
    // The placeholder height before the first parse, then the rows' natural height.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void parsedChanged();
    void highlightedChanged();
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Geometry
    {
        int numberWidth = 0;
        int numberTrailing = 0;
        int gutterWidth = 0; // padding, number, marker
    };
    struct Hit
    {
        Column column;
        int row = 0;
        bool inGutter = false;
    };

    void load();
    void applyParsed(std::shared_ptr<const Parsed> parsed);
    void updateScrollBars();
    void placeChip();
    void updateChip();
    Geometry geometry(Column column) const;
    int columnWidth(Column column) const;
    int columnLeft(Column column) const;
    int contentWidth() const;
    int contentTop() const;
    std::optional<Hit> hitTest(QPoint pos) const;
    bool selectable(Column column, int row) const;
    DiffTextSelection::Position textPosition(Column column, QPoint pos) const;
    void setTextSelection(const DiffTextSelection &selection);
    void paintTextSelection(QPainter &p, Column column, int row, int x, int y, const QString &text) const;
    int nearestSelectableRow(Column column, int row) const;
    void select(Column column, int row, bool extending);
    void setSelection(const DiffCopySelection &selection);
    void paintUnifiedRow(QPainter &p, int row, int y) const;
    void paintSplitCell(QPainter &p, Column column, int row, int y) const;
    void paintGutter(QPainter &p, Column column, int row, int x, int y, std::optional<int> number,
                     DiffModel::CellKind kind, bool selectableRow) const;
    void paintText(QPainter &p, int x, int y, const QString &text, const QColor &plain,
                   const QList<DiffHighlightRun> *runs) const;
    const QList<DiffHighlightRun> *runsFor(Column column, int row) const;

    QString m_patch;
    QString m_filename;
    AppTheme m_theme;
    QString m_fileExtension;
    DiffViewMode m_mode;
    bool m_embedded;
    DiffHighlighter m_highlighter;
    int m_estimatedRows = 0;

    std::shared_ptr<const Parsed> m_parsed;
    Highlighted m_highlighted;
    quint64 m_generation = 0;

    QFont m_codeFont;
    QFont m_numberFont;
    QFont m_markerFont;
    mutable AsciiGlyphRun m_codeGlyphs;
    mutable AsciiGlyphRun m_numberGlyphs;
    mutable AsciiGlyphRun m_markerGlyphs;
    int m_rowHeight = kPlaceholderRowHeight;
    int m_charWidth = 7;
    int m_baselineOffset = 12;
    int m_numberWidth = 7;
    int m_numberBaseline = 12;
    int m_markerBaseline = 12;
    int m_minusInset = 0;
    int m_plusInset = 0;
    mutable QRect m_paintClip; // the exposed area of the paint in progress, in content coordinates

    DiffCopySelection m_selection;
    std::optional<std::pair<Column, int>> m_hovered;
    bool m_dragging = false;
    DiffTextSelection m_textSelection;
    bool m_textDragging = false;
    bool m_pendingDeselect = false;
    std::optional<std::pair<Column, int>> m_pressed;
    bool m_didCopy = false;
    QTimer *m_didCopyTimer = nullptr;
    const QUuid m_selectionId = QUuid::createUuid();
    QPushButton *m_copyChip = nullptr;
};

} // namespace corvane

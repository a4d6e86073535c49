#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QUuid>

#include "Platform/Widgets/AsciiGlyphRun.h"
#include "Models/AppTheme.h"
#include "Models/DiffModel.h"
#include "Models/DiffViewMode.h"
#include "Views/Git/DiffCommentConfig.h"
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
// A review screen's DiffCommentConfig adds a comment gutter to every row, its widgets in that
// gutter and under rows, and reports where each commentable row lies (lineFramesChanged).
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
    static constexpr int kCommentGutterWidth = 20;

    DiffContentView(const QString &patch, const QString &filename, const AppTheme &theme,
                    const QString &fileExtension, DiffViewMode mode, bool embedded = false,
                    DiffHighlighter highlighter = {}, QWidget *parent = nullptr);
    DiffContentView(const QString &patch, const QString &filename, const AppTheme &theme,
                    const QString &fileExtension, DiffViewMode mode, bool embedded, DiffHighlighter highlighter,
                    DiffCommentConfig config, QWidget *parent = nullptr);
    ~DiffContentView() override;

    // The syntax highlighter's colours for diff lines (the default of the diff screens).
    static DiffHighlighter syntaxHighlighter();
    // Pure: the model and the highlight positions of every row.
    static Parsed parse(QStringView patch);
    // The texts a highlighter is handed per layout, in row order.
    static QStringList leftTexts(const DiffModel &model);
    static QStringList rightTexts(const DiffModel &model);
    static QStringList unifiedTexts(const DiffModel &model);

    QString patch() const { return m_patch; }
    // Keeps the current rows on screen until the new parse arrives.
    void setPatch(const QString &patch);
    // The language of the next patch's highlighting.
    void setFileExtension(const QString &extension) { m_fileExtension = extension; }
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
    const QFont &codeFont() const { return m_codeFont; }
    int rowCount() const;
    // The gutter of a row in viewport coordinates; empty when the row has no selectable gutter.
    QRect gutterRect(Column column, int row) const;
    // The placeholder height before the first parse, then the rows' natural height.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // ---- Comment hooks (only with a DiffCommentConfig) ----
    // The line a comment on a row of a column attaches to; none for hunk headers, filler cells
    // and left context cells.
    std::optional<DiffLineIdentity> lineIdentity(Column column, int row) const;
    // A row's own rectangle (without its inline content) in viewport coordinates.
    QRect rowRect(Column column, int row) const;
    // The frames of the commentable rows in view, by "<filename>|<side>|<line>", in the
    // coordinate space widget's coordinates.
    QHash<QString, QRect> lineFrames() const { return m_lineFrames; }
    // The review screen's answers changed: asks the config again for every row near view.
    void reloadComments();

Q_SIGNALS:
    void parsedChanged();
    void highlightedChanged();
    void selectionChanged();
    void lineFramesChanged(const QHash<QString, QRect> &frames);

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
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DiffContentView(const QString &patch, const QString &filename, const AppTheme &theme,
                    const QString &fileExtension, DiffViewMode mode, bool embedded, DiffHighlighter highlighter,
                    std::optional<DiffCommentConfig> config, QWidget *parent);

    struct Geometry
    {
        int numberWidth = 0;
        int numberTrailing = 0;
        int commentWidth = 0; // the comment gutter before the number, with a config
        int gutterWidth = 0;  // comment gutter, padding, number, marker
    };
    struct Hit
    {
        Column column;
        int row = 0;
        bool inGutter = false;  // the number gutter
        bool inText = false;    // the row's text
        bool inContent = false; // the inline content under the row
    };
    struct CommentWidgets
    {
        QPointer<QWidget> gutter;
        QPointer<QWidget> content;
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
    QList<Column> columns() const;
    // Rows and heights in content coordinates (from the top of the first row): rows grow by the
    // height of their inline content.
    int rowTop(Column column, int row) const;
    int rowAt(Column column, int y, bool *inContent = nullptr) const;
    int columnHeight(Column column) const;
    int contentHeight() const;
    // The part of the viewport in view, in viewport coordinates.
    QRect visibleArea() const;
    void syncComments();
    bool createCommentWidgets(Column column, int row);
    void dropCommentWidgets(Column column, int row);
    void dropAllCommentWidgets();
    bool measureContent(Column column, int row);
    void placeCommentWidgets();
    void updateLineFrames();
    void setCommentHover(std::optional<DiffLineIdentity> hover);
    void paintCommentFill(QPainter &p, Column column, int row, const QRect &rect) const;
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

    // Fonts and the metrics read from them, at a zoom.
    void setZoom(double zoom);
    int markerBox() const;
    double m_zoom = 1.0;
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

    std::optional<DiffCommentConfig> m_config;
    // Per column (unified, left, right): measured inline content heights by row, kept after the
    // widgets are dropped so the layout stays put; the rows asked for widgets and what they gave.
    std::array<std::map<int, int>, 3> m_contentHeights;
    std::array<std::map<int, CommentWidgets>, 3> m_commentWidgets;
    QHash<QString, QRect> m_lineFrames;
    std::optional<DiffLineIdentity> m_commentHover;
    bool m_syncingComments = false;
};

} // namespace corvane

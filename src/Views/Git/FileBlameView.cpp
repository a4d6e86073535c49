/*
 * Shows one file's blame as a read-only, selectable text with a painted gutter of line number,
 * short hash and author. FileBlameView fetches the blame lines off the GUI thread, then hands them
 * to BlameTextView::setLines. setLines indexes each commit's runs of lines and starts
 * appendPending, which puts in the first 300 lines at once and the rest in timer-driven chunks.
 * The gutter is a child widget that BlameTextView paints itself. Mouse moves from either the text
 * or the gutter go through hoverAt, and every visible line of the hovered commit gets an
 * author-coloured background.
 */
#include "Views/Git/FileBlameView.h"

#include <algorithm>

#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include "Services/GitService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ZoomHooks.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/GitPalette.h"
#include "Views/Git/HistoryWidgets.h"
#include "Platform/MainThread.h"

namespace corvane {

using W = CVDesignTokens::Weight;

class BlameGutter : public QWidget
{
public:
    // The gutter is parented to the text view, so BlameTextView positions it in resizeEvent and in
    // the zoom hook.
    explicit BlameGutter(BlameTextView *text) : QWidget(text), m_text(text)
    {
        setObjectName(QStringLiteral("blameGutter"));
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *event) override { m_text->paintGutter(event); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Only the height matters, because hoverAt looks up the row at x = 0.
        m_text->hoverAt(QPoint(0, int(event->position().y())));
    }
    void leaveEvent(QEvent *) override { m_text->clearHover(); }

private:
    BlameTextView *m_text;
};

BlameTextView::BlameTextView(const AppTheme &theme, QWidget *parent) : QPlainTextEdit(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("blameContent"));
    setAccessibleName(QStringLiteral("Blame"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFrameShape(QFrame::NoFrame);
    setFont(CVDesignTokens::zoomedFont(12, W::regular, true));
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    m_zoom = CVDesignTokens::shared().zoom();
    // The left margin reserves the gutter plus 8 points, and the gutter is then placed 8 points
    // inside contentsRect. Both are recomputed whenever the zoom changes.
    setViewportMargins(gutterWidth() + 8, 8, 8, 8);
    m_gutter = new BlameGutter(this);
    // The gutter's columns hold text: they widen with the zoom.
    ZoomHooks::bind(this, [this](double zoom) {
        m_zoom = zoom;
        setViewportMargins(gutterWidth() + 8, 8, 8, 8);
        const QRect area = contentsRect();
        m_gutter->setGeometry(area.left() + 8, area.top() + 8, gutterWidth(), area.height() - 16);
        m_gutter->update();
    });
    // A nonzero dy means the text scrolled, so the gutter's pixels are shifted by the same amount
    // instead of being repainted. Otherwise only the strip the text asked to update is repainted.
    connect(this, &QPlainTextEdit::updateRequest, m_gutter, [this](const QRect &rect, int dy) {
        if (dy)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // The extra selections cover only the rows in view, so a scroll has to rebuild them for
        // the rows that have just appeared.
        if (m_hoveredHash)
            lightRowsInView();
    });
}

namespace {

// Lines set at once: more than a screen, so the first screen shows before the rest is in.
constexpr qsizetype kFirstScreenLines = 300;
constexpr qsizetype kChunkLines = 5000;

bool breaksRow(QChar c)
{
    // These are the characters that would split one blame line into several text blocks. That
    // would break the rule that block number equals the index in m_lines.
    return c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
           c == QChar(0xfdd0) || c == QChar(0xfdd1) || c == QLatin1Char('\n');
}

} // namespace

QString BlameTextView::displayText(const QString &content)
{
    qsizetype size = content.size();
    // A single trailing CR is dropped, so a CRLF line ending leaves no mark. Any other CR becomes
    // a visible symbol, e.g. "a\rb\r" becomes "a", the CR symbol, then "b".
    if (size && content.at(size - 1) == QLatin1Char('\r'))
        --size;
    QString text = content.left(size);
    for (QChar &c : text) {
        if (!breaksRow(c))
            continue;
        if (c == QLatin1Char('\r'))
            c = QChar(0x240d); // SYMBOL FOR CARRIAGE RETURN
        else if (c == QLatin1Char('\n') || c == QChar::LineSeparator)
            c = QChar(0x2424); // SYMBOL FOR NEWLINE
        else if (c == QChar::ParagraphSeparator)
            c = QChar(0x00b6); // PILCROW
        else
            c = QChar::ReplacementCharacter;
    }
    return text;
}

void BlameTextView::setLines(const QList<BlameLine> &lines)
{
    // Bumping the generation invalidates any chunk timer still pending from an earlier setLines,
    // so old text is never appended to the new document.
    ++m_generation;
    m_lines = lines;
    m_runs.clear();
    m_hoveredHash.reset();
    setExtraSelections({});
    for (int i = 0; i < int(lines.size()); ++i) {
        // Runs are built in file order, so each hash's list is sorted. For example, hashes [a, a,
        // b, a] give a: (0,1),(3,3) and b: (2,2).
        auto &runs = m_runs[lines[i].shortHash];
        if (!runs.isEmpty() && runs.last().second == i - 1)
            runs.last().second = i;
        else
            runs.append({i, i});
    }
    // Undo is turned off because the text is only ever set by code. Without this, the chunked
    // inserts would pile up undo history.
    document()->setUndoRedoEnabled(false);
    m_appended = 0;
    setPlainText(QString());
    appendPending();
}

bool BlameTextView::isComplete() const
{
    return m_appended >= m_lines.size();
}

// The first screen goes in at once; the rest follows in chunks between events, so the sheet
// shows its lines before a big file's text is laid out.
void BlameTextView::appendPending()
{
    // The first pass takes up to 300 lines and each later pass takes 5000. A 12000-line file goes
    // in as 300, 5300, 10300 and then 12000 lines. An empty list ends at 0, sets an empty text,
    // and emits completed right away.
    const qsizetype end = std::min(m_lines.size(), m_appended ? m_appended + kChunkLines : kFirstScreenLines);
    QString text;
    for (qsizetype i = m_appended; i < end; ++i) {
        if (i)
            text += QLatin1Char('\n');
        text += displayText(m_lines[i].content);
    }
    if (m_appended == 0) {
        setPlainText(text);
    } else {
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }
    m_appended = end;
    if (m_hoveredHash)
        lightRowsInView();
    // For a file of 300 lines or fewer, completed is emitted inside setLines itself, before its
    // caller continues.
    if (isComplete()) {
        Q_EMIT completed();
        return;
    }
    // A zero-delay timer runs the next chunk after pending events have been handled. The captured
    // generation makes a timer left over from a previous setLines do nothing.
    QTimer::singleShot(0, this, [this, generation = m_generation] {
        if (generation == m_generation)
            appendPending();
    });
}

int BlameTextView::gutterWidth() const
{
    return ZoomHooks::scaled(kGutterWidth, m_zoom);
}

void BlameTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    m_gutter->setGeometry(area.left() + 8, area.top() + 8, gutterWidth(), area.height() - 16);
    if (m_hoveredHash)
        lightRowsInView();
}

void BlameTextView::mouseMoveEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    hoverAt(event->position().toPoint());
}

void BlameTextView::leaveEvent(QEvent *event)
{
    QPlainTextEdit::leaveEvent(event);
    clearHover();
}

void BlameTextView::hoverAt(const QPoint &viewportPos)
{
    // The row is found at x = 0, so any horizontal position counts.
    const QTextBlock block = cursorForPosition(QPoint(0, viewportPos.y())).block();
    const int line = block.blockNumber();
    const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset());
    // A point below the last row still maps to the last block, so the check against the block's
    // bottom clears the hover there. Rows past m_lines also clear it.
    if (!block.isValid() || line >= m_lines.size() || viewportPos.y() > geometry.bottom())
        return clearHover();
    setHoveredHash(m_lines[line].shortHash);
}

void BlameTextView::clearHover()
{
    setHoveredHash(std::nullopt);
}

void BlameTextView::setHoveredHash(const std::optional<QString> &hash)
{
    // Moving within the same commit's lines changes nothing, so the selections and the gutter are
    // not rebuilt on every mouse move.
    if (m_hoveredHash == hash)
        return;
    m_hoveredHash = hash;
    lightRowsInView();
    m_gutter->update();
}

// Every line of the hovered commit takes the author's tint, however far apart; only the rows in
// view are lit, and scrolling lights the next ones.
void BlameTextView::lightRowsInView()
{
    QList<QTextEdit::ExtraSelection> selections;
    if (m_hoveredHash) {
        const QTextBlock top = firstVisibleBlock();
        const int first = top.isValid() ? top.blockNumber() : 0;
        const qreal rowHeight = std::max<qreal>(1, top.isValid() ? blockBoundingRect(top).height() : 1);
        // The last row is estimated from the top row's height, plus one for a partly visible row.
        // The height is clamped to at least 1 to avoid dividing by zero.
        const int last = first + int(viewport()->height() / rowHeight) + 1;
        const auto runs = m_runs.value(*m_hoveredHash);
        // This finds the first run that ends at or after the first visible row. For example, with
        // runs (2,4),(10,12),(40,41), first = 11 and last = 30, it lights rows 11 and 12 and then
        // stops at 40.
        auto run = std::lower_bound(runs.begin(), runs.end(), first,
                                    [](const std::pair<int, int> &r, int line) { return r.second < line; });
        QColor tint;
        for (; run != runs.end() && run->first <= last; ++run) {
            for (int line = std::max(run->first, first); line <= std::min(run->second, last); ++line) {
                const QTextBlock block = document()->findBlockByNumber(line);
                // Rows that have not been appended yet have no block, so lighting stops there
                // until a later chunk calls this again.
                if (!block.isValid())
                    break;
                // The tint is taken from the first lit row's author and reused for the rest of
                // that hash's rows.
                if (!tint.isValid())
                    tint = GitColors::withOpacity(GitPalette::colorForAuthor(m_lines[line].author, m_theme.isDark),
                                                  0.06);
                QTextEdit::ExtraSelection selection;
                selection.cursor = QTextCursor(block);
                selection.format.setBackground(tint);
                selection.format.setProperty(QTextFormat::FullWidthSelection, true);
                selections.append(selection);
            }
        }
    }
    setExtraSelections(selections);
}

void BlameTextView::paintGutter(QPaintEvent *event)
{
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), palette().base());
    const QFont mono = CVDesignTokens::zoomedFont(10, W::regular, true);
    const QFont small = CVDesignTokens::zoomedFont(10, W::regular);
    const QColor tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, m_theme.isDark);
    const QColor rule = m_theme.borderSubtle();
    // Block geometry is in viewport coordinates. This offset moves it into the gutter's own
    // coordinates.
    const int offset = viewport()->y() - m_gutter->y();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset()).translated(0, offset);
        if (geometry.top() > event->rect().bottom())
            break;
        const int line = block.blockNumber();
        if (line >= m_lines.size())
            break;
        const BlameLine &blame = m_lines[line];
        const QColor author = GitPalette::colorForAuthor(blame.author, m_theme.isDark);
        const bool hovered = m_hoveredHash == blame.shortHash;
        if (hovered)
            painter.fillRect(QRectF(0, geometry.top(), m_gutter->width(), geometry.height()),
                             GitColors::withOpacity(author, 0.06));
        painter.setFont(mono);
        painter.setPen(GitColors::withOpacity(tertiary, 0.7));
        const double z = m_zoom;
        // The columns are: number in 0–36, hash at 44–104, author at 104–204, and the rule at 210,
        // all scaled by zoom. These are the terms of kGutterWidth (36 + 8 + 60 + 100 + 6, then the
        // 1-point rule and 6 points).
        painter.drawText(QRectF(0, geometry.top(), 36 * z, geometry.height()), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(blame.lineNumber));
        painter.setPen(hovered ? author : GitColors::withOpacity(author, 0.7));
        painter.drawText(QRectF(44 * z, geometry.top(), 60 * z, geometry.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         blame.shortHash);
        painter.setFont(small);
        painter.setPen(tertiary);
        painter.drawText(QRectF(104 * z, geometry.top(), 100 * z, geometry.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(small).elidedText(blame.author, Qt::ElideRight, 100 * z));
        painter.fillRect(QRectF(210 * z, geometry.top(), 1, geometry.height()), rule);
    }
}

FileBlameView::FileBlameView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, const QString &filePath,
                             QWidget *parent)
    : QDialog(parent), m_appState(appState), m_gitVM(std::move(gitVM)), m_filePath(filePath)
{
    setObjectName(QStringLiteral("fileBlameView"));
    setWindowTitle(QStringLiteral("Blame"));
    setAccessibleName(QStringLiteral("Blame"));
    setMinimumSize(700, 400);
    const AppTheme &theme = m_appState.currentTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    SheetHeader header(theme, QStringLiteral("person.text.rectangle"), QStringLiteral("Blame"), filePath, this);
    m_count = header.badge;
    m_count->setObjectName(QStringLiteral("blameCount"));
    m_count->setText(QStringLiteral("0 lines"));
    column->addWidget(header.bar);
    column->addWidget(hairline(theme, this));
    m_body = new QStackedWidget(this);
    // The stack pages are 0 for the loader, 1 for the text and 2 for the empty state. The
    // completion handler below relies on indices 1 and 2.
    m_body->addWidget(new AnimationLoaderView(std::nullopt, 80, true, m_body));
    m_text = new BlameTextView(theme, m_body);
    m_body->addWidget(m_text);
    connect(m_text, &BlameTextView::completed, this, &FileBlameView::blameLoaded);
    auto *empty = emptyState(QStringLiteral("blameEmpty"), QStringLiteral("doc.text"),
                             QStringLiteral("No blame data available"), theme, m_body);
    m_body->addWidget(empty);
    column->addWidget(m_body, 1);

    // The view model is captured by its shared pointer, so it stays alive for the background blame
    // call.
    GitService::async([vm = m_gitVM, path = m_filePath] {
        return vm->getFileBlame(path);
    }).then(MainThread::anchor(), MainThread::guarded(this, [this](const QList<BlameLine> &lines) {
                m_blameLines = lines;
                m_isLoading = false;
                m_count->setText(QStringLiteral("%1 lines").arg(lines.size()));
                // An empty blame shows the empty-state page. setLines still runs, so completed and
                // then blameLoaded are emitted anyway.
                m_body->setCurrentIndex(lines.isEmpty() ? 2 : 1);
                m_text->setLines(lines);
                // setLines has already put the first screen in. For a small file, blameLoaded has
                // already been emitted before this.
                Q_EMIT firstLinesShown();
            }));
}

} // namespace corvane

/*
 * Implements the PRFilesChangedView members that handle line comments of the review diff. A left
 * press on a gutter "+" starts a gesture. gestureChanged records the anchor row and the line under
 * the pointer and repaints the highlight. gestureEnded turns these into the m_composing target,
 * clears the draft and, on the next event-loop turn, reloads the files whose rows change.
 * commentContent builds what sits beneath a line: its pending comments from the session, then the
 * composer when the composing range ends there. addComment and deletePending rewrite the session's
 * pending list, and reviewComments turns that list into JSON objects.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/FlatButton.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/DiffContentView.h"
#include "Views/Git/GitColors.h"
#include "Views/PullRequests/PRFilesChangedView.h"
#include "Views/PullRequests/PRFileTreeSidebar.h"
#include "Views/PullRequests/PRFinishReviewSheet.h"
#include "Views/Components/ConfettiOverlay.h"

// Line comments of the review diff: the "+" control and its click-and-drag gesture, the
// highlight, and the pending comments and composer beneath a line.
namespace corvane {

// The "+" in a commentable row's gutter: drawn while its line is hovered or selected; a press,
// drag and release over it picks the line range of a new comment.
class PRCommentGutter : public QWidget
{
public:
    // The object name carries the path, side and line, so each gutter can be found by name.
    PRCommentGutter(PRFilesChangedView &screen, const PRLineRef &row) : m_screen(screen), m_row(row)
    {
        setObjectName(QStringLiteral("prCommentGutter|%1|%2|%3").arg(row.path, row.side).arg(row.line));
        setAccessibleName(QStringLiteral("Comment on line %1").arg(row.line));
        setFixedSize(16, 16);
        setCursor(Qt::PointingHandCursor);
    }
    const PRLineRef &row() const { return m_row; }
    // True while this row is the screen's hovered row, or while its line falls in the drag range
    // or the open composer's range.
    bool showsControl() const
    {
        return m_screen.hovered() == m_row || m_screen.isSelected(m_row.path, m_row.line, m_row.side);
    }

protected:
    // An idle gutter paints nothing but keeps its 16×16 place, so the row layout never shifts. The
    // 2 px inset draws a 12×12 icon.
    void paintEvent(QPaintEvent *) override
    {
        if (!showsControl())
            return;
        QPainter p(this);
        SymbolIcon::icon(QStringLiteral("plus.circle.fill"), m_screen.m_theme.accentColor.color())
            .paint(&p, rect().adjusted(2, 2, -2, -2));
    }
    // Any button other than the left one goes to the default handling. A left press starts a
    // one-line selection at the pointer.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        m_pressed = true;
        m_screen.gestureChanged(m_row, yIn(event));
    }
    // The pressed widget keeps receiving mouse events until release, so moves over other rows
    // still arrive here. The y value then tells which line is under the pointer.
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_pressed)
            m_screen.gestureChanged(m_row, yIn(event));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_pressed || event->button() != Qt::LeftButton)
            return QWidget::mouseReleaseEvent(event);
        m_pressed = false;
        // The screen may lay this row out again: nothing of this widget is touched afterwards.
        m_screen.gestureEnded(m_row, yIn(event));
    }

private:
    // Maps the global pointer position into the diff list's content, the space that lineAt
    // compares against. This works even after the pointer has left this 16 px widget.
    int yIn(QMouseEvent *event) const
    {
        return m_screen.diffListContent()->mapFromGlobal(event->globalPosition().toPoint()).y();
    }

    PRFilesChangedView &m_screen;
    PRLineRef m_row;
    bool m_pressed = false;
};

// The gutter is returned without a parent; the caller's layout takes it.
QWidget *PRFilesChangedView::commentGutter(const PRLineRef &row)
{
    return new PRCommentGutter(*this, row);
}

// Merges the per-file frame tables into one. QHash::insert overwrites, so a key present in two
// files keeps the frame of the file merged later.
QHash<QString, QRect> PRFilesChangedView::lineFrames() const
{
    QHash<QString, QRect> all;
    for (auto it = m_framesByFile.cbegin(); it != m_framesByFile.cend(); ++it)
        all.insert(it.value());
    return all;
}

bool PRFilesChangedView::isSelected(const QString &path, std::optional<int> line, const QString &side) const
{
    return PRReviewLines::isSelected(m_dragAnchor, m_dragOver, m_composing, path, line, side);
}

// Returns nullopt when y hits no line; callers then fall back to the anchor line.
std::optional<int> PRFilesChangedView::lineAt(int y, const QString &path, const QString &side) const
{
    // Only the anchor's file can be hit, so only its frames are searched.
    return PRReviewLines::lineAt(m_framesByFile.value(path), y, path, side);
}

// Only the gutters of the old and new hovered rows are repainted, not every gutter. Setting the
// same value does nothing.
void PRFilesChangedView::setHovered(const std::optional<PRLineRef> &hovered)
{
    if (hovered == m_hovered)
        return;
    const auto previous = std::exchange(m_hovered, hovered);
    for (PRCommentGutter *gutter : m_content->findChildren<PRCommentGutter *>()) {
        if ((previous && gutter->row() == *previous) || (hovered && gutter->row() == *hovered))
            gutter->update();
    }
}

// A selection can span many lines, so every built block's diff viewport and every gutter is
// repainted.
void PRFilesChangedView::refreshSelection()
{
    for (PRFileBlock *block : builtBlocks()) {
        if (block->diffView())
            block->diffView()->viewport()->update();
    }
    for (PRCommentGutter *gutter : m_content->findChildren<PRCommentGutter *>())
        gutter->update();
}

void PRFilesChangedView::gestureChanged(const PRLineRef &row, int y)
{
    m_dragAnchor = row;
    m_dragOver = lineAt(y, row.path, row.side).value_or(row.line);
    refreshSelection();
}

// The previous target is kept so the file it was open in can be reloaded. The draft is cleared so
// the new composer starts empty, and the drag state is reset so only the composing range stays
// highlighted.
void PRFilesChangedView::gestureEnded(const PRLineRef &row, int y)
{
    const auto previous = m_composing;
    m_composing = PRReviewLines::targetFor(row, lineAt(y, row.path, row.side));
    m_draft.clear();
    m_dragAnchor.reset();
    m_dragOver.reset();
    // Rows are laid out again after this event: the gutter that sent it may be among them.
    QTimer::singleShot(0, this, [this, previous] {
        // Reloads the previous file only when the composer closed or moved to another file; a
        // composer staying in the same file is covered by the next reload.
        if (previous && (!m_composing || previous->path != m_composing->path))
            reloadComments(previous->path);
        if (m_composing)
            reloadComments(m_composing->path);
        refreshSelection();
    });
    // Repaints at once, before the deferred rebuild.
    refreshSelection();
}

// Clears the target and the draft. Only when a composer was open is its file reloaded. The reload
// is deferred because this also runs from the composer's own Cancel button, which the reload
// replaces.
void PRFilesChangedView::cancelComposer()
{
    const auto previous = std::exchange(m_composing, std::nullopt);
    m_draft.clear();
    if (previous) {
        QTimer::singleShot(0, this, [this, path = previous->path] {
            reloadComments(path);
            refreshSelection();
        });
    }
}

void PRFilesChangedView::addComment()
{
    const QString body = m_draft.trimmed();
    if (m_composing && !body.isEmpty()) {
        PRReviewSession::PendingComment comment;
        comment.path = m_composing->path;
        comment.startLine = m_composing->start;
        comment.line = m_composing->end;
        comment.side = m_composing->side;
        comment.body = body;
        // The session's list is copied, extended and set back in one setPending call.
        auto pending = session()->pending();
        pending.append(comment);
        // The composer closes first, so the rows laid out for the new comment show no composer.
        cancelComposer();
        session()->setPending(pending);
        return;
    }
    cancelComposer();
}

// Removes every entry with this id. An unknown id sets the same list back.
void PRFilesChangedView::deletePending(const QUuid &id)
{
    auto pending = session()->pending();
    pending.removeIf([&](const PRReviewSession::PendingComment &comment) { return comment.id == id; });
    session()->setPending(pending);
}

QJsonArray PRFilesChangedView::reviewComments(const QList<PRReviewSession::PendingComment> &pending)
{
    QJsonArray comments;
    for (const auto &comment : pending) {
        QJsonObject entry{{QStringLiteral("path"), comment.path},
                          {QStringLiteral("line"), comment.line},
                          {QStringLiteral("side"), comment.side},
                          {QStringLiteral("body"), comment.body}};
        if (comment.startLine != comment.line) {
            entry.insert(QStringLiteral("start_line"), comment.startLine);
            entry.insert(QStringLiteral("start_side"), comment.side);
        }
        comments.append(entry);
    }
    return comments;
}

// Matches on comment.line, the last line of a range, so a range comment appears under its final
// line, like the composer. Returns null when this line has nothing to show. Pending comments come
// before the composer.
QWidget *PRFilesChangedView::commentContent(const QString &path, const QString &side, int line)
{
    QList<PRReviewSession::PendingComment> here;
    for (const auto &comment : session()->pending()) {
        if (comment.path == path && comment.side == side && comment.line == line)
            here << comment;
    }
    const bool composerHere = m_composing && m_composing->path == path && m_composing->side == side &&
                              m_composing->end == line;
    if (here.isEmpty() && !composerHere)
        return nullptr;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("prLineContent|%1|%2|%3").arg(path, side).arg(line));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto &comment : std::as_const(here))
        layout->addWidget(pendingCommentRow(comment));
    if (composerHere)
        layout->addWidget(composer(*m_composing));
    return content;
}

// The 60 px left indent matches the extra margin the composer adds.
QWidget *PRFilesChangedView::pendingCommentRow(const PRReviewSession::PendingComment &comment)
{
    const QColor accent = m_theme.accentColor.color();
    auto *outer = new QWidget;
    outer->setObjectName(QStringLiteral("prPendingComment|") + comment.id.toString(QUuid::WithoutBraces));
    auto *outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(60, 0, 0, 0);
    auto *row = new FilledPanel(outer);
    row->setFill(GitColors::withOpacity(accent, 0.08), 0);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    auto *icon = new QLabel(row);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("text.bubble.fill"), accent).pixmap(11, 11));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *label = new QLabel(QStringLiteral("Pending"), row);
    label->setFont(CVFont::tinyMedium());
    ThemeStyle::setTextColor(label, accent);
    texts->addWidget(label);
    auto *body = new QLabel(comment.body, row);
    body->setObjectName(QStringLiteral("prPendingBody"));
    // Plain text, so the body is shown exactly as typed and never interpreted as rich text.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setFont(CVFont::small());
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(body);
    layout->addLayout(texts, 1);
    auto *remove = new FlatButton(row);
    remove->setObjectName(QStringLiteral("prDeletePending"));
    remove->setAccessibleName(QStringLiteral("Delete pending comment"));
    remove->setIcon(SymbolIcon::icon(QStringLiteral("xmark"),
                                     CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark)));
    remove->setIconSize(QSize(9, 9));
    new HoverBrighten(0.08, 1.0, remove);
    // Captures the comment's id, not its position, so the right entry is removed even after others
    // are deleted.
    connect(remove, &QAbstractButton::clicked, this, [this, id = comment.id] { deletePending(id); });
    layout->addWidget(remove, 0, Qt::AlignTop);
    outerLayout->addWidget(row);
    return outer;
}

QWidget *PRFilesChangedView::composer(const PRCommentTarget &target)
{
    const QColor accent = m_theme.accentColor.color();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("prCommentComposer"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8 + 60, 8, 8, 8);
    layout->setSpacing(6);
    // The range header is shown only when PRReviewLines returns one.
    const QString header = PRReviewLines::rangeHeader(target);
    if (!header.isEmpty()) {
        auto *label = new QLabel(header, box);
        label->setObjectName(QStringLiteral("prComposerRange"));
        label->setFont(CVFont::tinyMedium());
        ThemeStyle::setTextColor(label, accent);
        layout->addWidget(label);
    }
    auto *editor = new QPlainTextEdit(box);
    editor->setObjectName(QStringLiteral("prComposerText"));
    editor->setAccessibleName(QStringLiteral("Comment"));
    editor->setFont(CVFont::small());
    editor->setTabChangesFocus(true);
    // The editor starts from m_draft, so a composer rebuilt by a reload keeps what was typed.
    editor->setPlainText(m_draft);
    editor->setFixedHeight(60);
    editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 6px; "
                                         "padding: 4px; }")
                              .arg(GitColors::cssColor(m_theme.surfacePrimary()),
                                   GitColors::cssColor(m_theme.borderSubtle())));
    layout->addWidget(editor);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new FlatButton(box);
    cancel->setObjectName(QStringLiteral("prComposerCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setFont(CVFont::smallMedium());
    cancel->setLook({CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark), {}, 0, false,
                     QMargins(6, 4, 6, 4), {}, 1});
    new HoverBrighten(0.08, 1.0, cancel);
    connect(cancel, &QAbstractButton::clicked, this, &PRFilesChangedView::cancelComposer);
    buttons->addWidget(cancel);
    auto *add = new FlatButton(box);
    add->setObjectName(QStringLiteral("prComposerAdd"));
    add->setAccessibleName(QStringLiteral("Add comment"));
    add->setText(QStringLiteral("Add comment"));
    add->setFont(CVFont::smallMedium());
    add->setLook({Qt::white, accent, 5, false, QMargins(12, 4, 12, 4), {}, 1});
    // "Add comment" stays disabled until the draft has non-whitespace text.
    add->setEnabled(!m_draft.trimmed().isEmpty());
    new HoverBrighten(0.08, 1.0, add);
    connect(add, &QAbstractButton::clicked, this, &PRFilesChangedView::addComment);
    buttons->addWidget(add);
    layout->addLayout(buttons);
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, add] {
        // Every edit is mirrored into m_draft, which outlives this widget when rows are rebuilt.
        m_draft = editor->toPlainText();
        add->setEnabled(!m_draft.trimmed().isEmpty());
        // Grows with its text from 60 to 120 points.
        const int lines = int(editor->document()->size().height());
        // The document height of a plain-text editor counts lines. Three lines at 16 px spacing
        // give 3·16+14 = 62, while seven lines would give 126 and are held at 120.
        const int height = std::clamp(lines * editor->fontMetrics().lineSpacing() + 14, 60, 120);
        if (height != editor->height())
            editor->setFixedHeight(height);
    });
    // Focus is given after the box has been placed and shown. The single-shot belongs to the
    // editor, so it is dropped if the editor is deleted first.
    QTimer::singleShot(0, editor, [editor] { editor->setFocus(); });
    return box;
}

} // namespace corvane

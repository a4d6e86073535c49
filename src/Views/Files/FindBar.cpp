/*
 * A find bar floating over a plain text editor: typing in its field collects every match in the
 * editor's document, picks the first one at or after the caret, selects it in the editor and tints
 * the others with extra selections. search() rebuilds the match list and hands the chosen index to
 * select(), which moves the caret, repaints the marks, updates the status label and enables
 * stepping. findNext and findPrevious only call select() with a wrapped index. The list is rebuilt
 * on field edits and, while the bar shows, on editor edits; close() clears it along with the
 * marks.
 */
#include "Views/Files/FindBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {

// Makes a flat button that never takes focus, so clicking it leaves the keyboard in the find
// field. An empty symbol gives no icon (Done shows text instead); any other symbol is drawn in the
// parent's text colour.
QToolButton *barButton(const QString &objectName, const QString &accessible, const QString &symbol, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAccessibleName(accessible);
    button->setToolTip(accessible);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    if (!symbol.isEmpty())
        button->setIcon(SymbolIcon::icon(symbol, parent->palette().color(QPalette::Text)));
    return button;
}

} // namespace

// A child of the editor that starts hidden and appears only through open().
FindBar::FindBar(QPlainTextEdit *editor) : QWidget(editor), m_editor(editor)
{
    setObjectName(QStringLiteral("findBar"));
    setAccessibleName(tr("Find bar"));
    setAutoFillBackground(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setAccessibleName(tr("Find in text"));
    m_field->setPlaceholderText(tr("Find"));
    m_field->setClearButtonEnabled(true);
    // The filter takes Escape and Return away from the field; see eventFilter.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("findStatus"));
    row->addWidget(m_status);
    m_previous = barButton(QStringLiteral("findPrevious"), tr("Previous match"), QStringLiteral("chevron.up"), this);
    m_next = barButton(QStringLiteral("findNext"), tr("Next match"), QStringLiteral("chevron.down"), this);
    m_done = barButton(QStringLiteral("findDone"), tr("Close find bar"), {}, this);
    m_done->setText(tr("Done"));
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_done);
    // A new needle moves the caret to the chosen match.
    connect(m_field, &QLineEdit::textChanged, this, [this] { search(true); });
    connect(m_previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(m_next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(m_done, &QToolButton::clicked, this, &FindBar::close);
    // Edits move or end matches: counted again while the bar shows.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (isVisible())
            search(false);
    });
    hide();
}

void FindBar::open()
{
    const QTextCursor selection = m_editor->textCursor();
    // QTextCursor::selectedText puts U+2029 where a line break was, so a selection spanning lines
    // is not copied in. New field text fires textChanged and so a search.
    if (selection.hasSelection() && !selection.selectedText().contains(QChar::ParagraphSeparator))
        m_field->setText(selection.selectedText());
    // Only the hidden-to-shown step emits the signal and searches; opening an open bar just
    // refocuses and reselects the field.
    const bool wasHidden = isHidden();
    show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
    if (wasHidden) {
        Q_EMIT visibilityChanged(true);
        search(true);
    }
}

void FindBar::close()
{
    // A second close does nothing, so visibilityChanged(false) fires once per showing.
    if (isHidden())
        return;
    hide();
    m_matches.clear();
    m_current = -1;
    // Drops every match's tint; the editor keeps its own selection.
    m_editor->setExtraSelections({});
    m_editor->setFocus(Qt::OtherFocusReason);
    Q_EMIT visibilityChanged(false);
}

void FindBar::search(bool moveCaret)
{
    // Count, index and cap flag are reset first, so an empty field leaves nothing stale.
    m_matches.clear();
    m_current = -1;
    m_capped = false;
    const QString needle = m_field->text();
    if (!needle.isEmpty()) {
        QTextDocument *document = m_editor->document();
        // Without flags the search ignores letter case, and each later call starts at the end of
        // the previous match, so matches never overlap: "aa" in "aaaa" gives two.
        QTextCursor found = document->find(needle, 0);
        while (!found.isNull()) {
            // Finding one more match after kMaxMatches sets m_capped, shown as a trailing "+".
            if (m_matches.size() == kMaxMatches) {
                m_capped = true;
                break;
            }
            m_matches << found;
            found = document->find(needle, found);
        }
    }
    // The first match from the caret on, else the first one.
    const int from = m_editor->textCursor().selectionStart();
    // With the caret at 50 and matches starting at 10 and 60, index 1 is picked. With the caret at
    // 70, none qualify and index 0 wraps to the top. No matches give -1.
    int first = m_matches.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_matches.size(); ++i) {
        if (m_matches.at(i).selectionStart() >= from) {
            first = i;
            break;
        }
    }
    select(first, moveCaret);
}

void FindBar::findNext()
{
    // From the last of 3 matches, (2 + 1) % 3 wraps back to 0.
    if (!m_matches.isEmpty())
        select((m_current + 1) % int(m_matches.size()), true);
}

void FindBar::findPrevious()
{
    // Adding the size before the modulo keeps the result non-negative: from index 0 of 3, (0 - 1 +
    // 3) % 3 is 2.
    if (!m_matches.isEmpty())
        select((m_current - 1 + int(m_matches.size())) % int(m_matches.size()), true);
}

void FindBar::select(int index, bool moveCaret)
{
    m_current = index;
    // An index of -1, or a search without caret movement, leaves the caret where the user put it.
    if (index >= 0 && moveCaret) {
        // The editor's own selection shows the current match; the field keeps the keyboard.
        m_editor->setTextCursor(m_matches.at(index));
        m_editor->ensureCursorVisible();
    }
    showMarks();
    m_status->setText(statusText());
    // Stepping is off with zero or one match, since there is nowhere else to go.
    m_previous->setEnabled(m_matches.size() > 1);
    m_next->setEnabled(m_matches.size() > 1);
}

void FindBar::showMarks()
{
    QList<QTextEdit::ExtraSelection> marks;
    QColor mark = m_editor->palette().color(QPalette::Highlight);
    // The current match gets no tint because the editor's selection already shows it.
    mark.setAlphaF(0.35f);
    for (int i = 0; i < m_matches.size(); ++i) {
        if (i == m_current)
            continue;
        QTextEdit::ExtraSelection selection;
        selection.cursor = m_matches.at(i);
        selection.format.setBackground(mark);
        marks << selection;
    }
    m_editor->setExtraSelections(marks);
}

QString FindBar::statusText() const
{
    // An empty field shows no status at all, rather than "Not found".
    if (m_field->text().isEmpty())
        return {};
    if (m_matches.isEmpty())
        return tr("Not found");
    // The 5th of a capped 10000 reads "5 of 10000+".
    return tr("%1 of %2%3").arg(m_current + 1).arg(m_matches.size()).arg(m_capped ? QStringLiteral("+") : QString());
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in the find field are intercepted; everything else takes the default path.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            close();
            // Returning true swallows the key, so the line edit never sees it.
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                findPrevious();
            else
                findNext();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane

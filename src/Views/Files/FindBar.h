#pragma once

#include <QList>
#include <QTextCursor>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace corvane {

// The editor's find bar (Ctrl+F): a field above the text; every match is marked, the current
// one selected and scrolled to. Return finds the next match, Shift+Return the previous one,
// Escape closes the bar and gives the text back the keyboard. Letter case is ignored.
class FindBar : public QWidget
{
    Q_OBJECT
public:
    explicit FindBar(QPlainTextEdit *editor);

    // Shows the bar with the field focused, its text selected; a selection within one line
    // becomes the searched text.
    void open();
    void close();
    void findNext();
    void findPrevious();
    QLineEdit *field() const { return m_field; }
    int matchCount() const { return int(m_matches.size()); }
    // Index of the current match, -1 when none.
    int currentMatch() const { return m_current; }
    QString statusText() const;

    // At most this many matches are marked and counted.
    static constexpr int kMaxMatches = 10000;

Q_SIGNALS:
    void visibilityChanged(bool shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Counts the matches again; the caret moves to the current one only when asked (not while
    // the user types in the text).
    void search(bool moveCaret);
    void select(int index, bool moveCaret);
    void showMarks();

    QPlainTextEdit *m_editor;
    QLineEdit *m_field = nullptr;
    QLabel *m_status = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_done = nullptr;
    QList<QTextCursor> m_matches;
    int m_current = -1;
    bool m_capped = false;
};

} // namespace corvane

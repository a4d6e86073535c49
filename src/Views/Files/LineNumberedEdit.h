#pragma once

#include <QPlainTextEdit>

namespace corvane {

class FindBar;

// A plain text editor with line numbers in a gutter and a find bar.
class LineNumberedEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit LineNumberedEdit(QWidget *parent = nullptr);
    int gutterWidth() const;
    void paintGutter(QPaintEvent *event);
    // The find bar above the text, made on first use (Ctrl+F opens it).
    FindBar *findBar();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutMargins();

    QWidget *m_gutter = nullptr;
    FindBar *m_findBar = nullptr;
};

} // namespace corvane

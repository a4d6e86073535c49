#pragma once

#include <QPlainTextEdit>

namespace corvane {

// A plain text editor with line numbers in a gutter.
class LineNumberedEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit LineNumberedEdit(QWidget *parent = nullptr);
    int gutterWidth() const;
    void paintGutter(QPaintEvent *event);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_gutter = nullptr;
};

} // namespace corvane

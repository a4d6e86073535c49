#pragma once

#include <QLabel>

namespace corvane {

// A one-line label that elides its text to the width it is given, and asks
// for at most `maximumTextWidth` (when set) or its text's natural width.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    QString fullText() const { return m_fullText; }
    void setFullText(const QString &text);
    void setMaximumTextWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateElided();

    Qt::TextElideMode m_mode;
    QString m_fullText;
    int m_maximumTextWidth = 0;
};

} // namespace corvane

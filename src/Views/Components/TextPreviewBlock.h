#pragma once

#include <QString>
#include <QWidget>

#include "Models/TextPreview.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace corvane {

// Text that may be huge shown as a bounded preview, laid out once, with a line saying what was
// left out and a button that opens the whole text in a scrolling read-only viewer.
class TextPreviewBlock : public QWidget
{
    Q_OBJECT
public:
    TextPreviewBlock(const QString &fullText, const QString &viewerTitle, QWidget *parent = nullptr,
                     int maxLines = TextPreview::kMaxLines);

    QLabel *previewLabel() const { return m_preview; }
    QLabel *footerLabel() const { return m_footer; }
    QPushButton *showAllButton() const { return m_showAll; }
    const TextPreview &preview() const { return m_summary; }
    // Opens (or raises) the viewer of the whole text.
    QPlainTextEdit *openViewer();

private:
    QString m_fullText;
    QString m_viewerTitle;
    TextPreview m_summary;
    QLabel *m_preview = nullptr;
    QLabel *m_footer = nullptr;
    QPushButton *m_showAll = nullptr;
    QWidget *m_viewer = nullptr;
};

} // namespace corvane

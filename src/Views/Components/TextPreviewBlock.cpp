/*
 * Shows a plain-text label with a bounded TextPreview summary and, only when that summary is not
 * the whole text, a footer saying what was left out plus a Show All button. The button opens a
 * single read-only monospace dialog holding the full text; while that dialog stays open, further
 * calls raise it instead of building another.
 */
#include "Views/Components/TextPreviewBlock.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"

namespace corvane {

TextPreviewBlock::TextPreviewBlock(const QString &fullText, const QString &viewerTitle, QWidget *parent,
                                   int maxLines)
    : QWidget(parent), m_fullText(fullText), m_viewerTitle(viewerTitle),
      m_summary(TextPreview::of(fullText, maxLines))
{
    setObjectName(QStringLiteral("textPreviewBlock"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_preview = new QLabel(m_summary.text, this);
    m_preview->setObjectName(QStringLiteral("textPreview"));
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_preview->setWordWrap(true);
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_preview);
    // For whole text, the footer and button are never built and their getters return null.
    if (m_summary.isWhole())
        return;

    auto *footer = new QHBoxLayout;
    footer->setSpacing(6);
    m_footer = new QLabel(m_summary.footer(), this);
    m_footer->setObjectName(QStringLiteral("textPreviewFooter"));
    m_footer->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    footer->addWidget(m_footer, 1);
    m_showAll = new QPushButton(tr("Show All…"), this);
    m_showAll->setObjectName(QStringLiteral("textPreviewShowAll"));
    m_showAll->setAccessibleName(tr("Show all of the text"));
    m_showAll->setCursor(Qt::PointingHandCursor);
    m_showAll->setFlat(true);
    connect(m_showAll, &QPushButton::clicked, this, [this] { openViewer(); });
    footer->addWidget(m_showAll);
    column->addLayout(footer);
}

QPlainTextEdit *TextPreviewBlock::openViewer()
{
    // An open viewer is brought forward and its editor returned, instead of building a second one.
    if (m_viewer) {
        m_viewer->raise();
        m_viewer->activateWindow();
        return m_viewer->findChild<QPlainTextEdit *>();
    }
    // Parented to the top-level window so it stays above it and dies with it; WA_DeleteOnClose
    // frees it when closed.
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("textViewer"));
    dialog->setAccessibleName(m_viewerTitle);
    dialog->setWindowTitle(m_viewerTitle);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    auto *text = new QPlainTextEdit(dialog);
    text->setObjectName(QStringLiteral("textViewerText"));
    text->setAccessibleName(m_viewerTitle);
    text->setReadOnly(true);
    // Unwrapped: a megabyte of text scrolls without being laid out whole.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(CVFont::monoSmall());
    text->setPlainText(m_fullText);
    column->addWidget(text);
    dialog->resize(760, 560);
    // Clearing m_viewer on destruction makes the next call build a new dialog; with this as
    // context, the connection goes if the block dies first.
    connect(dialog, &QObject::destroyed, this, [this] { m_viewer = nullptr; });
    m_viewer = dialog;
    dialog->show();
    return text;
}

} // namespace corvane

#pragma once

#include "Models/AppTheme.h"
#include "Services/CodeSyntaxHighlighter.h"
#include "Views/Files/LineNumberedEdit.h"

class QTimer;

namespace corvane {

// The code editor: monospaced text with line numbers and no wrapping, in the theme's
// editor colours. It never touches the file; its owner holds the text and the scroll
// position and hears every edit and scroll.
class CodeEditorView : public LineNumberedEdit
{
    Q_OBJECT
public:
    static constexpr double kFontPoints = 13;

    CodeEditorView(const QString &fileURL, const AppTheme &theme, double zoom = 1.0,
                   QWidget *parent = nullptr);

    QString fileURL() const { return m_fileURL; }
    // The text as given: no-break spaces and U+2028 kept, and the line breaks of the text last
    // set (the document holds one paragraph break per line, so CR LF and CR are written back).
    QString content() const;
    // Shows the text; the caret stays where it was as far as the new text allows. Not an edit.
    void setContent(const QString &text);
    // Vertical scroll offset over the scrollable height, 0 when nothing scrolls.
    double scrollFraction() const;
    void setScrollFraction(double fraction);
    // The highlighter's theme and base colour change; the text keeps its colours until the
    // next whole-text pass or edit.
    void setTheme(const AppTheme &theme);
    // The font scales with the zoom; the text is coloured again.
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    CodeSyntaxHighlighter *highlighter() const { return m_highlighter; }

Q_SIGNALS:
    // The user changed the text.
    void contentEdited(const QString &text);
    void scrollFractionChanged(double fraction);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::pair<int, int> visibleBlocks() const;
    void applyScrollFraction();

    QString m_fileURL;
    CodeSyntaxHighlighter *m_highlighter = nullptr;
    double m_zoom = 1.0;
    QString m_lineBreak = QStringLiteral("\n");
    double m_pendingFraction = 0;
    bool m_restorePending = true; // the first showing restores the place
    QTimer *m_restoreSettle = nullptr;
    bool m_settingContent = false;
};

} // namespace corvane

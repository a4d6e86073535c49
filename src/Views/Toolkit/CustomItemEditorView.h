#pragma once

#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/CustomItem.h"

class QLabel;

namespace corvane {

class CodeEditorView;

// An open skill or agent file: a header (back, name, scope, copy path, show in file manager,
// delete), the text, and for a CLAUDE.md a bar counting its lines against a limit of 80. It
// never writes: its host hears every edit.
class CustomItemEditorView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLineLimit = 80;
    enum class LineBand
    {
        green,
        orange,
        red
    };

    CustomItemEditorView(const CustomItem &item, const QString &content, const AppTheme &theme,
                         QWidget *parent = nullptr);

    const CustomItem &item() const { return m_item; }
    CodeEditorView *editor() const { return m_editor; }
    QString content() const;

    // Lines as the agent's line limit counts them: every line-break character splits, so CR LF
    // counts twice, and an empty text is one line.
    static int lineCount(const QString &text);
    static LineBand lineBand(int lines);
    LineBand currentBand() const { return m_band; }

Q_SIGNALS:
    void contentEdited(const QString &text);
    void backRequested();
    void deleteRequested();

private:
    void updateLineBar(const QString &text);

    CustomItem m_item;
    CodeEditorView *m_editor = nullptr;
    QWidget *m_lineBar = nullptr;
    QLabel *m_lineDot = nullptr;
    QLabel *m_lineCount = nullptr;
    QLabel *m_lineWarning = nullptr;
    LineBand m_band = LineBand::green;
    bool m_dark = true;
};

} // namespace corvane

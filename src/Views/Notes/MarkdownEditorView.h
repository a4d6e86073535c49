#pragma once

#include "Views/Files/CodeEditorView.h"

namespace corvane {

// The plain-text editor of markdown notes, with line numbers. It never touches a file: its
// owner sets the text (setContent, not an edit) and hears each user edit (contentEdited).
class MarkdownEditorView : public CodeEditorView
{
    Q_OBJECT
public:
    explicit MarkdownEditorView(const AppTheme &theme, const QString &language = QStringLiteral("markdown"),
                                QWidget *parent = nullptr);

    QString language() const { return m_language; }

private:
    QString m_language;
};

} // namespace corvane

#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "Services/EditorService.h"
#include "Views/Components/FlatButton.h"

class QMenu;
class QToolButton;

namespace corvane {

// The header's editor group: the open-in button showing the default editor, and a chevron
// listing every installed editor. The last editor used is the default of every pane
// ("lastEditorBundleID"). Hidden while the pane has no folder or no editor is installed.
class EditorPicker : public FilledPanel
{
    Q_OBJECT
public:
    // The editor's own icon (a file or a theme name), else a terminal symbol in the fallback colour.
    static QIcon editorIcon(const DetectedEditor &editor, const QColor &fallback);
    static inline const QString kLastEditorKey = QStringLiteral("lastEditorBundleID");
    using Editors = std::function<QList<DetectedEditor>()>;
    // Opens a folder (or one file) in the application; an error toast when it cannot start.
    static void openShowingFailure(const QString &path, const DetectedEditor &editor, bool isFile = false);

    explicit EditorPicker(QWidget *parent = nullptr, Editors editors = &EditorService::installed);

    void setFolder(const std::optional<QString> &folder, const QColor &tone, const QColor &fill, const QColor &accent);
    std::optional<DetectedEditor> defaultEditor() const;
    QMenu *openPicker();
    // Remembers the editor as everyone's default and opens the folder in it; an error toast
    // when it cannot be started.
    void openWith(const DetectedEditor &editor);

private:
    void refresh();

    Editors m_editors;
    std::optional<QString> m_folder;
    QColor m_tone;
    QColor m_fill;
    QColor m_accent;
    FlatButton *m_open = nullptr;
    FlatButton *m_chooser = nullptr;
};

} // namespace corvane

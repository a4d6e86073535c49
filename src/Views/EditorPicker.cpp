/*
 * Drives the editor group in a pane header: a button that opens the pane's folder in the default
 * editor and a chevron that pops up a menu of every editor the supplied list returns. The default
 * is resolved by EditorService::defaultEditor from that list and the editor id stored under the
 * shared user-defaults key. Choosing any editor writes that key, and every picker listening for it
 * refreshes. The widget starts hidden until setFolder supplies the folder and colours, and a
 * failed launch shows an error toast.
 */
#include "Views/EditorPicker.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QToolButton>

#include "Platform/UserDefaults.h"
#include "ViewModels/ToastManager.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/PopupPlacement.h"
#include "Views/TerminalChrome.h"

namespace corvane {

QIcon EditorPicker::editorIcon(const DetectedEditor &editor, const QColor &fallback)
{
    // An absolute path to an existing file is used as the icon directly; otherwise the name is
    // tried as a theme icon, and only when that is null does the terminal symbol stand in.
    if (QFileInfo(editor.iconName).isAbsolute() && QFileInfo(editor.iconName).isFile())
        return QIcon(editor.iconName);
    const QIcon themed = QIcon::fromTheme(editor.iconName);
    return themed.isNull() ? SymbolIcon::icon(QStringLiteral("terminal"), fallback) : themed;
}

EditorPicker::EditorPicker(QWidget *parent, Editors editors)
    : FilledPanel(parent), m_editors(std::move(editors))
{
    setObjectName(QStringLiteral("paneEditorGroup"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_open = TerminalChrome::plainIconButton(tr("Open in editor"), QStringLiteral("paneEditorOpen"), this);
    m_open->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_open->setIconSize(QSize(14, 14));
    m_open->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::medium));
    // The default is resolved again at click time, so a choice made in another pane is honoured
    // even before refresh runs here.
    connect(m_open, &QToolButton::clicked, this, [this] {
        if (const std::optional<DetectedEditor> editor = defaultEditor())
            openWith(*editor);
    });
    row->addWidget(m_open);
    m_chooser = TerminalChrome::plainIconButton(tr("Choose editor"), QStringLiteral("paneEditorChooser"), this);
    m_chooser->setIconSize(QSize(7, 7));
    connect(m_chooser, &QToolButton::clicked, this, [this] { openPicker(); });
    row->addWidget(m_chooser);
    // A choice in any pane moves every pane's default at once.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == kLastEditorKey)
            refresh();
    });
    // Stays hidden until setFolder calls refresh.
    hide();
}

void EditorPicker::setFolder(const std::optional<QString> &folder, const QColor &tone, const QColor &fill,
                             const QColor &accent)
{
    m_folder = folder;
    m_tone = tone;
    m_fill = fill;
    m_accent = accent;
    refresh();
}

std::optional<DetectedEditor> EditorPicker::defaultEditor() const
{
    return EditorService::defaultEditor(m_editors(), UserDefaults::standard().stringValue(kLastEditorKey));
}

void EditorPicker::refresh()
{
    const std::optional<DetectedEditor> editor = defaultEditor();
    // Shown only when a folder is set, it is not empty, and a default editor resolves; a folder of
    // nullopt or an empty path hides the group.
    setVisible(m_folder && !m_folder->isEmpty() && editor);
    // Without an editor the buttons keep whatever look and text they had.
    if (!editor)
        return;
    m_open->setIcon(editorIcon(*editor, m_tone));
    m_open->setText(editor->name);
    m_open->setToolTip(tr("Open in %1").arg(editor->name));
    m_open->setAccessibleName(m_open->toolTip());
    m_chooser->setIcon(SymbolIcon::icon(QStringLiteral("chevron.down"), m_tone));
    setFill(m_fill, 9);
    // The inner margins are small on the shared side (5 and 2) and wider on the outer sides (7),
    // so the two buttons sit together on the filled panel.
    m_open->setLook({m_tone, {}, 0, false, QMargins(7, 3, 5, 3), {}});
    m_chooser->setLook({m_tone, {}, 0, false, QMargins(2, 3, 7, 3), {}});
}

QMenu *EditorPicker::openPicker()
{
    // WA_DeleteOnClose frees the menu when it closes, so each call builds a fresh one from the
    // current editor list.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("paneEditorPicker"));
    menu->setAccessibleName(tr("Choose editor"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFixedWidth(190);
    const QString last = UserDefaults::standard().stringValue(kLastEditorKey);
    for (const DetectedEditor &editor : m_editors()) {
        QAction *row = menu->addAction(editorIcon(editor, m_tone), editor.name);
        row->setObjectName(QStringLiteral("editorRow_") + editor.id);
        row->setCheckable(true);
        // The checkmark marks the editor whose id is stored under the key.
        row->setChecked(editor.id == last);
        // The menu closes first, then the editor starts.
        connect(row, &QAction::triggered, this, [this, editor] { openWith(editor); }, Qt::QueuedConnection);
    }
    menu->popup(PopupPlacement::belowAnchor(menu, m_chooser));
    return menu;
}

void EditorPicker::openWith(const DetectedEditor &editor)
{
    // The choice is stored even when no folder is set, in which case nothing is opened.
    UserDefaults::standard().setValue(kLastEditorKey, editor.id);
    if (m_folder)
        openShowingFailure(*m_folder, editor);
}

void EditorPicker::openShowingFailure(const QString &path, const DetectedEditor &editor, bool isFile)
{
    // isFile picks EditorService::openFile over open; a false result shows an error toast naming
    // the editor, with the path as its detail.
    if (!(isFile ? EditorService::openFile(path, editor) : EditorService::open(path, editor)))
        ToastManager::shared().show(tr("Couldn't open %1").arg(editor.name), path, ToastManager::Style::error);
}

} // namespace corvane

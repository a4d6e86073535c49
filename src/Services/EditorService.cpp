#include "Services/EditorService.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace corvane::EditorService {

namespace {

bool isSkipped(const QString &name)
{
    static const QStringList skipped{QStringLiteral("build"),  QStringLiteral(".build"),        QStringLiteral("DerivedData"),
                                     QStringLiteral("Pods"),   QStringLiteral("node_modules"), QStringLiteral("Carthage")};
    return name.startsWith(QLatin1Char('.')) || skipped.contains(name);
}

// Visible entries with the extension, by name.
std::optional<QString> firstWithSuffix(const QDir &dir, const QString &suffix)
{
    const QStringList names = dir.entryList({QStringLiteral("*.") + suffix}, QDir::Dirs | QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1Char('.')))
            return dir.filePath(name);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> findXcodeProject(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &suffix : {QStringLiteral("xcworkspace"), QStringLiteral("xcodeproj")}) {
        if (auto found = firstWithSuffix(dir, suffix))
            return found;
    }
    const QStringList subfolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &suffix : {QStringLiteral("xcworkspace"), QStringLiteral("xcodeproj")}) {
        for (const QString &name : subfolders) {
            if (isSkipped(name) || name.endsWith(QStringLiteral(".xcworkspace")) ||
                name.endsWith(QStringLiteral(".xcodeproj")))
                continue;
            if (auto found = firstWithSuffix(QDir(dir.filePath(name)), suffix))
                return found;
        }
    }
    const QString manifest = dir.filePath(QStringLiteral("Package.swift"));
    if (QFileInfo(manifest).isFile())
        return manifest;
    return std::nullopt;
}

namespace {

struct EditorRow
{
    const char *name;
    QStringList desktopIds;
    QString command;
    QStringList folderArguments;
};

const QString kFolder = QStringLiteral("{folder}");

// Editors, IDEs, terminals, Git clients and the file managers, in the order the picker lists them.
const QList<EditorRow> &table()
{
    static const QList<EditorRow> rows{
        {"Visual Studio Code", {"code.desktop", "visual-studio-code.desktop"}, "code", {kFolder}},
        {"VSCodium", {"codium.desktop", "com.vscodium.codium.desktop"}, "codium", {kFolder}},
        {"Cursor", {"cursor.desktop"}, "cursor", {kFolder}},
        {"Zed", {"dev.zed.Zed.desktop", "zed.desktop"}, "zed", {kFolder}},
        {"Sublime Text", {"sublime_text.desktop"}, "subl", {kFolder}},
        {"Kate", {"org.kde.kate.desktop"}, "kate", {kFolder}},
        {"GNOME Text Editor", {"org.gnome.TextEditor.desktop"}, "gnome-text-editor", {kFolder}},
        {"Emacs", {"emacs.desktop"}, "emacs", {kFolder}},
        {"IntelliJ IDEA", {"jetbrains-idea.desktop", "jetbrains-idea-ce.desktop"}, "idea", {kFolder}},
        {"PyCharm", {"jetbrains-pycharm.desktop", "jetbrains-pycharm-ce.desktop"}, "pycharm", {kFolder}},
        {"CLion", {"jetbrains-clion.desktop"}, "clion", {kFolder}},
        {"GoLand", {"jetbrains-goland.desktop"}, "goland", {kFolder}},
        {"GNOME Terminal", {"org.gnome.Terminal.desktop"}, "gnome-terminal", {"--working-directory=" + kFolder}},
        {"Konsole", {"org.kde.konsole.desktop"}, "konsole", {"--workdir", kFolder}},
        {"Alacritty", {"Alacritty.desktop"}, "alacritty", {"--working-directory", kFolder}},
        {"kitty", {"kitty.desktop"}, "kitty", {"--directory", kFolder}},
        {"GitKraken", {"gitkraken.desktop"}, "gitkraken", {"--path", kFolder}},
        {"Sublime Merge", {"sublime_merge.desktop"}, "smerge", {kFolder}},
        {"Files", {"org.gnome.Nautilus.desktop"}, "nautilus", {kFolder}},
        {"Dolphin", {"org.kde.dolphin.desktop"}, "dolphin", {kFolder}},
    };
    return rows;
}

// The Icon of a desktop entry that is not hidden; none when there is no such entry.
std::optional<QString> desktopEntryIcon(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    QSettings entry(file, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    if (entry.value(QStringLiteral("Hidden")).toString() == QLatin1String("true"))
        return std::nullopt;
    return entry.value(QStringLiteral("Icon")).toString();
}

} // namespace

QList<DetectedEditor> detect(const QStringList &applicationFolders, const QString &path)
{
    const QStringList searchPath = path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QList<DetectedEditor> editors;
    for (const EditorRow &row : table()) {
        const QString program = QStandardPaths::findExecutable(row.command, searchPath);
        if (program.isEmpty())
            continue;
        DetectedEditor editor{row.command, QString::fromUtf8(row.name), program, row.folderArguments, {}};
        for (const QString &id : row.desktopIds) {
            std::optional<QString> icon;
            for (const QString &folder : applicationFolders) {
                if ((icon = desktopEntryIcon(folder + QLatin1Char('/') + id)))
                    break;
            }
            if (icon) {
                editor.id = id;
                editor.iconName = *icon;
                break;
            }
        }
        editors.append(editor);
    }
    return editors;
}

const QList<DetectedEditor> &installed()
{
    static const QList<DetectedEditor> editors =
        detect(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation),
               QString::fromLocal8Bit(qgetenv("PATH")));
    return editors;
}

std::optional<DetectedEditor> defaultEditor(const QList<DetectedEditor> &editors, const QString &lastId)
{
    for (const DetectedEditor &editor : editors) {
        if (editor.id == lastId)
            return editor;
    }
    return editors.isEmpty() ? std::nullopt : std::optional<DetectedEditor>(editors.constFirst());
}

bool open(const QString &folder, const DetectedEditor &editor)
{
    QStringList arguments;
    for (QString argument : editor.folderArguments)
        arguments << argument.replace(kFolder, folder);
    return QProcess::startDetached(editor.program, arguments, folder);
}

bool openFile(const QString &file, const DetectedEditor &editor)
{
    const QFileInfo info(file);
    const QString absolute = info.absoluteFilePath(); // never starts with "-"
    const QString folder = info.absolutePath();
    if (editor.folderArguments != QStringList{kFolder})
        return open(folder, editor);
    return QProcess::startDetached(editor.program, {absolute}, folder);
}

} // namespace corvane::EditorService

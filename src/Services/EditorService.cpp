#include "Services/EditorService.h"

#include "Services/ClaudeCodeService.h"

#include <dirent.h>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QFile>
#include <QHash>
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

// The first visible workspace and project (by name, the suffix in any case) among the
// folders and files of one folder, read with one pass of readdir.
struct ProjectEntries
{
    QString workspace;
    QString project;
};

ProjectEntries projectEntries(const QString &folder)
{
    ProjectEntries found;
    const QByteArray path = QFile::encodeName(folder);
    DIR *stream = ::opendir(path.constData());
    if (!stream)
        return found;
    const int fd = ::dirfd(stream);
    while (const dirent *entry = ::readdir(stream)) {
        if (entry->d_name[0] == '.')
            continue;
        // Most entries are neither: decided on the bytes, before any text is made.
        const std::string_view bytes(entry->d_name);
        const auto endsWith = [&bytes](std::string_view suffix) {
            return bytes.size() > suffix.size() &&
                ::strncasecmp(bytes.data() + bytes.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
        };
        QString *slot = endsWith(".xcworkspace") ? &found.workspace : endsWith(".xcodeproj") ? &found.project : nullptr;
        if (!slot)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!slot->isEmpty() && slot->compare(name) <= 0)
            continue;
        // Folders and regular files count, also through a link; a broken link or a device does not.
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat info;
            if (::fstatat(fd, entry->d_name, &info, 0) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR || type == DT_REG)
            *slot = name;
    }
    ::closedir(stream);
    return found;
}

} // namespace

std::optional<QString> findXcodeProject(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &suffix : {QStringLiteral("xcworkspace"), QStringLiteral("xcodeproj")}) {
        if (auto found = firstWithSuffix(dir, suffix))
            return found;
    }
    // One read of each subfolder finds both kinds: a folder of thousands of subfolders is
    // read once, not once per kind.
    std::optional<QString> firstProject;
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (isSkipped(name) || name.endsWith(QStringLiteral(".xcworkspace")) || name.endsWith(QStringLiteral(".xcodeproj")))
            continue;
        const QString subfolder = dir.filePath(name);
        const ProjectEntries found = projectEntries(subfolder);
        if (!found.workspace.isEmpty())
            return subfolder + QLatin1Char('/') + found.workspace;
        if (!firstProject && !found.project.isEmpty())
            firstProject = subfolder + QLatin1Char('/') + found.project;
    }
    if (firstProject)
        return firstProject;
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

// The values of the "Desktop Entry" group, read as the desktop-entry format has them: a
// value is the rest of its line after "=", commas and semicolons included (an INI reader
// would split "a,b" into a list); the escapes \s \n \t \r \\ are undone; the first
// value of a key wins.
QHash<QString, QString> desktopEntryValues(const QString &file)
{
    QHash<QString, QString> values;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return values;
    constexpr qint64 kMaxBytes = 256 * 1024;
    bool inEntry = false;
    for (const QByteArray &raw : in.read(kMaxBytes).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inEntry || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (values.contains(key))
            continue;
        const QString escaped = line.mid(eq + 1).trimmed();
        QString value;
        value.reserve(escaped.size());
        for (qsizetype i = 0; i < escaped.size(); ++i) {
            const QChar c = escaped.at(i);
            if (c != QLatin1Char('\\') || i + 1 == escaped.size()) {
                value += c;
                continue;
            }
            switch (escaped.at(++i).unicode()) {
            case 's':
                value += QLatin1Char(' ');
                break;
            case 'n':
                value += QLatin1Char('\n');
                break;
            case 't':
                value += QLatin1Char('\t');
                break;
            case 'r':
                value += QLatin1Char('\r');
                break;
            default:
                value += escaped.at(i);
                break;
            }
        }
        values.insert(key, value);
    }
    return values;
}

// The Icon of a desktop entry that is not hidden; none when there is no such entry.
std::optional<QString> desktopEntryIcon(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    const QHash<QString, QString> entry = desktopEntryValues(file);
    if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return std::nullopt;
    return entry.value(QStringLiteral("Icon"));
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
    // Looked up again once the login shell's PATH is known: an editor installed only in a
    // folder the user's shell set-up adds must count too.
    static QList<DetectedEditor> editors;
    static std::optional<bool> detectedWithShellPATH;
    const bool captured = ClaudeCodeService::shellPATHCaptured();
    if (!detectedWithShellPATH || (captured && !*detectedWithShellPATH)) {
        editors = detect(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation),
                         ClaudeCodeService::enrichedPATHFast());
        detectedWithShellPATH = captured;
    }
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

} // namespace corvane::EditorService

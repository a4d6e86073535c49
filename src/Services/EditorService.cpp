#include "Services/EditorService.h"

#include "Services/ClaudeCodeService.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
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

// What one folder holds for the project search, from one pass of readdir: the first visible
// workspace and project (by name, the suffix in any case; folders or regular files, also
// through a link) and, when asked, its visible subfolders (also through a link).
struct ProjectEntries
{
    QString workspace;
    QString project;
    QStringList subfolders; // unsorted
};

// Folders and regular files count, also through a link; a broken link or a device does not.
unsigned char entryType(int fd, const dirent *entry)
{
    unsigned char type = entry->d_type;
    if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat info;
        if (::fstatat(fd, entry->d_name, &info, 0) != 0)
            return DT_UNKNOWN;
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    return type;
}

// Reads the folder `name` inside the open folder `at` (or the path `name` when `at` is
// AT_FDCWD): opened relative to its parent, so the kernel does not walk the whole path again.
ProjectEntries projectEntries(int at, const QByteArray &name, bool withSubfolders)
{
    ProjectEntries found;
    const int fd = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return found;
    DIR *stream = ::fdopendir(fd);
    if (!stream) {
        ::close(fd);
        return found;
    }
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
        if (!slot && !withSubfolders)
            continue;
        const unsigned char type = entryType(fd, entry);
        if (type != DT_DIR && type != DT_REG)
            continue;
        const QString entryName = QFile::decodeName(entry->d_name);
        if (withSubfolders && type == DT_DIR)
            found.subfolders.append(entryName);
        if (slot && (slot->isEmpty() || slot->compare(entryName) > 0))
            *slot = entryName;
    }
    ::closedir(stream);
    return found;
}

} // namespace

std::optional<QString> findXcodeProject(const QString &folder)
{
    const QByteArray path = folder.isEmpty() ? QByteArrayLiteral(".") : QFile::encodeName(folder);
    // One read of the folder gives its own workspace or project and its subfolders.
    ProjectEntries top = projectEntries(AT_FDCWD, path, true);
    const QString prefix =
        folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (!top.workspace.isEmpty())
        return prefix + top.workspace;
    if (!top.project.isEmpty())
        return prefix + top.project;
    std::sort(top.subfolders.begin(), top.subfolders.end(),
              [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    // One read of each subfolder finds both kinds, each opened relative to the folder. A wide
    // folder is read by several threads over consecutive runs of names; the first workspace in
    // name order wins, then the first project, as in a single pass.
    const int parent =
        top.subfolders.isEmpty() ? -1 : ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const qsizetype count = parent < 0 ? 0 : top.subfolders.size();
    std::vector<ProjectEntries> results(static_cast<size_t>(count));
    std::atomic<qsizetype> firstWorkspace{count};
    const auto readRange = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to && i < firstWorkspace.load(std::memory_order_relaxed); ++i) {
            const QString &name = top.subfolders.at(i);
            if (isSkipped(name) || name.endsWith(QStringLiteral(".xcworkspace")) ||
                name.endsWith(QStringLiteral(".xcodeproj")))
                continue;
            results[static_cast<size_t>(i)] = projectEntries(parent, QFile::encodeName(name), false);
            if (!results[static_cast<size_t>(i)].workspace.isEmpty()) {
                qsizetype seen = firstWorkspace.load();
                while (i < seen && !firstWorkspace.compare_exchange_weak(seen, i)) {
                }
                return;
            }
        }
    };
    constexpr qsizetype kNamesPerThread = 512;
    const qsizetype threads =
        std::clamp<qsizetype>(count / kNamesPerThread, 1, std::max(1u, std::thread::hardware_concurrency()));
    if (threads == 1) {
        readRange(0, count);
    } else {
        std::vector<std::jthread> workers;
        const qsizetype step = (count + threads - 1) / threads;
        for (qsizetype from = step; from < count; from += step)
            workers.emplace_back(readRange, from, std::min(count, from + step));
        readRange(0, std::min(count, step));
    }
    if (parent >= 0)
        ::close(parent);
    if (const qsizetype w = firstWorkspace.load(); w < count)
        return prefix + top.subfolders.at(w) + QLatin1Char('/') + results[static_cast<size_t>(w)].workspace;
    for (qsizetype i = 0; i < count; ++i) {
        if (!results[static_cast<size_t>(i)].project.isEmpty())
            return prefix + top.subfolders.at(i) + QLatin1Char('/') + results[static_cast<size_t>(i)].project;
    }
    const QString manifest = prefix + QStringLiteral("Package.swift");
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

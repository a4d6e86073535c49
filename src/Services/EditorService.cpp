#include "Services/EditorService.h"

#include "Platform/DesktopEntry.h"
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

// How a row's application takes what it opens.
enum class Takes { path, gitKraken, folderAsWorkingDirectory };

struct EditorRow
{
    const char *name;
    QStringList desktopIds; // tried in order, each in every applications folder
    QStringList commands;   // then these on the PATH
    Takes takes = Takes::path;
};

// Editors, development environments, terminals, Git clients and the file manager, in the order
// of detection and of the picker. Desktop ids cover the distribution packages, then flatpak and
// snap; the commands are what their installers put on the PATH.
const QList<EditorRow> &table()
{
    static const QList<EditorRow> rows{
        {"VS Code",
         {"code.desktop", "com.visualstudio.code.desktop", "code_code.desktop", "code-insiders.desktop",
          "com.vscode.VSCodeInsiders.desktop", "code-insiders_code-insiders.desktop"},
         {"code", "code-insiders"}},
        {"Cursor", {"cursor.desktop", "co.anysphere.cursor.desktop"}, {"cursor"}},
        {"Windsurf", {"windsurf.desktop", "com.exafunction.windsurf.desktop"}, {"windsurf"}},
        {"Zed", {"dev.zed.Zed.desktop", "zed.desktop"}, {"zed", "zeditor"}},
        {"IntelliJ IDEA",
         {"jetbrains-idea.desktop", "jetbrains-idea-ce.desktop", "com.jetbrains.IntelliJ-IDEA-Ultimate.desktop",
          "com.jetbrains.IntelliJ-IDEA-Community.desktop", "intellij-idea-ultimate_intellij-idea-ultimate.desktop",
          "intellij-idea-community_intellij-idea-community.desktop"},
         {"idea", "intellij-idea-ultimate", "intellij-idea-community"}},
        {"WebStorm", {"jetbrains-webstorm.desktop", "com.jetbrains.WebStorm.desktop", "webstorm_webstorm.desktop"},
         {"webstorm"}},
        {"PyCharm",
         {"jetbrains-pycharm.desktop", "jetbrains-pycharm-ce.desktop", "com.jetbrains.PyCharm-Professional.desktop",
          "com.jetbrains.PyCharm-Community.desktop", "pycharm-professional_pycharm-professional.desktop",
          "pycharm-community_pycharm-community.desktop"},
         {"pycharm", "pycharm-professional", "pycharm-community"}},
        {"Android Studio",
         {"android-studio.desktop", "jetbrains-studio.desktop", "com.google.AndroidStudio.desktop",
          "android-studio_android-studio.desktop"},
         {"android-studio", "studio"}},
        {"Sublime Text", {"sublime_text.desktop", "com.sublimetext.three.desktop", "sublime-text_subl.desktop"},
         {"subl"}},
        {"Ghostty", {"com.mitchellh.ghostty.desktop"}, {"ghostty"}, Takes::folderAsWorkingDirectory},
        {"Warp", {"dev.warp.Warp.desktop"}, {"warp-terminal"}, Takes::folderAsWorkingDirectory},
        // The desktop's chosen terminal; it takes no folder argument, so it starts in the folder.
        {"Terminal", {}, {"x-terminal-emulator"}, Takes::folderAsWorkingDirectory},
        {"GitHub Desktop", {"github-desktop.desktop", "io.github.shiftey.Desktop.desktop"}, {"github-desktop"}},
        {"GitKraken", {"gitkraken.desktop", "com.axosoft.GitKraken.desktop", "gitkraken_gitkraken.desktop"},
         {"gitkraken"}, Takes::gitKraken},
        {"File Manager",
         {"org.gnome.Nautilus.desktop", "org.kde.dolphin.desktop", "thunar.desktop", "nemo.desktop",
          "caja.desktop", "pcmanfm.desktop", "pcmanfm-qt.desktop"},
         {"nautilus", "dolphin", "thunar", "nemo", "caja", "pcmanfm", "pcmanfm-qt"}},
    };
    return rows;
}

// A program named by an Exec or TryExec line: an absolute path that is an executable file, or
// a name found on the PATH.
QString resolveProgram(const QString &program, const QStringList &searchPath)
{
    if (program.startsWith(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? program : QString();
    }
    if (program.contains(QLatin1Char('/')))
        return {};
    return QStandardPaths::findExecutable(program, searchPath);
}

// The application the desktop-file id stands for: the first applications folder that holds the
// id decides, so a user's hidden copy hides the system one. None when that entry is hidden, not
// an application, or its TryExec or Exec program is missing.
std::optional<DetectedEditor> fromDesktopId(const QString &id, const QString &name,
                                            const QStringList &applicationFolders, const QStringList &searchPath)
{
    for (const QString &folder : applicationFolders) {
        const QString file = folder + QLatin1Char('/') + id;
        if (!QFileInfo(file).isFile())
            continue;
        const std::optional<DesktopEntry> entry = DesktopEntry::read(file);
        if (!entry || entry->value(QStringLiteral("Hidden")) == QLatin1String("true"))
            return std::nullopt;
        const QString type = entry->value(QStringLiteral("Type"));
        if (!type.isEmpty() && type != QLatin1String("Application"))
            return std::nullopt;
        if (const QString tryExec = entry->value(QStringLiteral("TryExec"));
            !tryExec.isEmpty() && resolveProgram(tryExec, searchPath).isEmpty())
            return std::nullopt;
        std::optional<QStringList> exec = DesktopEntry::splitExec(entry->value(QStringLiteral("Exec")));
        if (!exec)
            return std::nullopt;
        const QString program = resolveProgram(exec->takeFirst(), searchPath);
        if (program.isEmpty())
            return std::nullopt;
        return DetectedEditor{id, name, program, *exec, entry->value(QStringLiteral("Icon")), file};
    }
    return std::nullopt;
}

QStringList commandArguments(Takes takes)
{
    switch (takes) {
    case Takes::path:
        return {QStringLiteral("%f")};
    case Takes::gitKraken:
        return {QStringLiteral("--path"), QStringLiteral("%f")};
    case Takes::folderAsWorkingDirectory:
        break;
    }
    return {};
}

// Starts the editor on `path` (a folder or a file) as an argument list, in `workingFolder`;
// an editor whose arguments take no path starts in the folder alone.
bool start(const DetectedEditor &editor, const QString &path, const QString &workingFolder)
{
    DesktopEntry entry;
    entry.file = editor.desktopFile;
    entry.values.insert(QStringLiteral("Name"), editor.name);
    entry.values.insert(QStringLiteral("Icon"), editor.iconName);
    const QStringList arguments = entry.expandArguments(editor.arguments, path);
    return QProcess::startDetached(editor.program, arguments, workingFolder);
}

} // namespace

QStringList applicationFolders()
{
    // The XDG data folders in precedence order, then flatpak's and snap's exports where the
    // session did not list them.
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    const QString home = QDir::homePath();
    const QStringList exports{home + QStringLiteral("/.local/share/flatpak/exports/share/applications"),
                              QStringLiteral("/var/lib/flatpak/exports/share/applications"),
                              QStringLiteral("/var/lib/snapd/desktop/applications")};
    for (const QString &extra : exports) {
        if (!folders.contains(extra))
            folders << extra;
    }
    return folders;
}

QList<DetectedEditor> detect(const QStringList &applicationFolders, const QString &path)
{
    const QStringList searchPath = path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QList<DetectedEditor> editors;
    for (const EditorRow &row : table()) {
        const QString name = QString::fromUtf8(row.name);
        std::optional<DetectedEditor> found;
        for (const QString &id : row.desktopIds) {
            if ((found = fromDesktopId(id, name, applicationFolders, searchPath)))
                break;
        }
        for (qsizetype i = 0; !found && i < row.commands.size(); ++i) {
            const QString program = QStandardPaths::findExecutable(row.commands.at(i), searchPath);
            if (!program.isEmpty())
                found = DetectedEditor{row.commands.at(i), name, program, commandArguments(row.takes), {}, {}};
        }
        if (found) {
            // A terminal's entry may take a file to run; it is given the folder to start in.
            if (row.takes == Takes::folderAsWorkingDirectory)
                found->arguments.removeIf([](const QString &a) { return DesktopEntry::takesPath({a}); });
            editors.append(*found);
        }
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
        editors = detect(applicationFolders(), ClaudeCodeService::enrichedPATHFast());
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
    const QString absolute = QFileInfo(folder).absoluteFilePath(); // never starts with "-"
    return start(editor, absolute, absolute);
}

bool openFile(const QString &file, const DetectedEditor &editor)
{
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    if (!DesktopEntry::takesPath(editor.arguments))
        return start(editor, {}, folder);
    return start(editor, info.absoluteFilePath(), folder);
}

} // namespace corvane::EditorService

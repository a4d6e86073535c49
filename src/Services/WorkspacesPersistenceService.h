#pragma once

#include <optional>

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QUuid>

namespace corvane {

// The saved form of one agent pane in "workspaces.json".
struct PersistedPane
{
    QUuid id;
    std::optional<QString> repoPath;
    QString name;
    std::optional<QString> tintHex;
    QString agentId;
    QString agentCommand;
    std::optional<QString> sessionId;
    bool started = false;
    std::optional<QString> liveWorkingDir;
    std::optional<bool> hasRunInRepo;

    bool operator==(const PersistedPane &) const = default;
};

struct PersistedWorkspace
{
    QUuid id;
    QString name;
    QUuid activePaneId;
    QList<PersistedPane> panes;

    bool operator==(const PersistedWorkspace &) const = default;
};

// Reads and writes the agent workspaces file. Stateless; save() may run on any
// thread.
namespace WorkspacesPersistenceService {

struct Loaded
{
    QList<PersistedWorkspace> workspaces;
    QUuid activeId;
    // Workspace or pane objects that could not be read and were left out.
    int skipped = 0;
    // Of those, the workspace objects (their panes are not counted).
    int skippedWorkspaces = 0;
};

struct LoadResult
{
    enum class Status
    {
        missing, // no file
        empty,   // a valid file without workspaces
        ok,
        setAside, // nothing could be restored: moved aside so no save can overwrite it
    };
    Status status = Status::missing;
    Loaded loaded;
    QString setAsidePath;
};

// $XDG_DATA_HOME/Corvane Lite/workspaces.json
QString fileURL();

// Pure decoding: a bad pane or workspace object is skipped, the rest kept;
// none when the bytes are not a root object with an id and a workspace list.
std::optional<Loaded> decode(const QByteArray &bytes);
QByteArray encode(const QList<PersistedWorkspace> &workspaces, const QUuid &activeId);

LoadResult load(const QString &path = fileURL());
// Atomic; failures are logged, never thrown.
bool save(const QList<PersistedWorkspace> &workspaces, const QUuid &activeId, const QString &path = fileURL());

// "#RRGGBB" in sRGB, or none for an invalid colour.
std::optional<QString> persistedHex(const QColor &color);
// Six hex digits, with or without one leading "#"; none otherwise.
std::optional<QColor> colorFromPersistedHex(const QString &text);

} // namespace WorkspacesPersistenceService

} // namespace corvane

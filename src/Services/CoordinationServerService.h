#pragma once

#include <QString>

namespace corvane {

// Where the agents of one repository coordinate: a folder per repository
// under the application's "Coordination" folder.
class CoordinationServerService
{
public:
    CoordinationServerService() = delete;

    // "Coordination" in the application's data folder.
    static QString coordinationBaseDirectory();
    // The first 16 lower-case hex digits of the SHA-256 of the path.
    static QString repoKey(const QString &repoPath);
    // The base folder and the repository key; not created here.
    static QString coordinationDirectory(const QString &repoPath);
};

} // namespace corvane

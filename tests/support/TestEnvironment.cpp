/*
 * Sets up a process-wide sandbox before the application object exists. Every home, XDG and temp
 * variable points into one temporary folder, git is kept from reading system configuration, and
 * the keychain schema and managed-settings file get test-only values. Each folder is created as
 * its variable is set. The temporary folder, and everything under it, is removed when the object
 * is destroyed.
 */
#include "support/TestEnvironment.h"

#include <cstdlib>

#include <unistd.h>

#include <QDir>
#include <QFile>

#include "Platform/UserDefaults.h"
#include "Services/KeychainService.h"

namespace corvane::test {

namespace {
void setPath(const char *name, const QString &path)
{
    // Creates the folder before exporting it, so whatever reads the variable finds it in place.
    QDir().mkpath(path);
    qputenv(name, QFile::encodeName(path));
}
} // namespace

TestEnvironment::TestEnvironment() : m_dir(QDir::tempPath() + QStringLiteral("/corvane-test-XXXXXX"))
{
    if (!m_dir.isValid())
        qFatal("cannot create the test environment folder");
    const QString r = m_dir.path();
    setPath("HOME", r + QStringLiteral("/home"));
    setPath("XDG_CONFIG_HOME", r + QStringLiteral("/home/.config"));
    setPath("XDG_DATA_HOME", r + QStringLiteral("/home/.local/share"));
    setPath("XDG_STATE_HOME", r + QStringLiteral("/home/.local/state"));
    setPath("XDG_CACHE_HOME", r + QStringLiteral("/home/.cache"));
    setPath("XDG_RUNTIME_DIR", r + QStringLiteral("/runtime"));
    // The runtime folder is made owner-only, as the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(r + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setPath("TMPDIR", r + QStringLiteral("/tmp"));
    // Git in tests must not read the developer's configuration.
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    qputenv("GIT_AUTHOR_NAME", "Test Author");
    qputenv("GIT_AUTHOR_EMAIL", "author@example.com");
    qputenv("GIT_COMMITTER_NAME", "Test Author");
    qputenv("GIT_COMMITTER_EMAIL", "author@example.com");
    qputenv("LANG", "C.UTF-8");
    // The application's test-harness switch: start-up then leaves outside services alone.
    qputenv("XCTestSessionIdentifier", "qt-test");
    // Clears variables that would make every git call act on one fixed repository instead of the
    // one in its working folder.
    qunsetenv("GIT_DIR");
    qunsetenv("GIT_WORK_TREE");
    qunsetenv("GIT_INDEX_FILE");
    // Tests share one keyring daemon: a sign-in stored by one must not show in another.
    KeychainService::setDefaultSchemaNameForTesting(QByteArrayLiteral("com.corvane-lite.test-") +
                                                    QByteArray::number(qint64(getpid())));
    // Nor the machine's managed settings.
    UserDefaults::setStandardManagedFilePathForTesting(managedDefaultsPath());
    // Keeps a platform the caller chose, and otherwise runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

TestEnvironment::~TestEnvironment() = default;

QString TestEnvironment::managedDefaultsPath() const
{
    return m_dir.path() + QStringLiteral("/etc/managed.json");
}

QString TestEnvironment::home() const
{
    return m_dir.path() + QStringLiteral("/home");
}

} // namespace corvane::test

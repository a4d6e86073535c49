#pragma once

#include <functional>

#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QTimer;

namespace corvane {

// Tells its owner, on the main thread, that the entries of one folder changed (a file
// created, removed or renamed, which includes a save through a temporary file); a burst of
// changes gives one call, `debounce` seconds after the last. The folder itself is not
// followed: once it is deleted or replaced, nothing more arrives until stop() and start().
class SettingsFileWatcher : public QObject
{
    Q_OBJECT
public:
    SettingsFileWatcher(const QString &directory, double debounce, std::function<void()> onChange,
                        QObject *parent = nullptr);
    ~SettingsFileWatcher() override;

    QString directory() const { return m_directory; }
    // Does nothing while watching, or when the folder cannot be watched (it may be tried again).
    void start();
    // Ends watching and drops a call that is still waiting for its quiet time.
    void stop();
    bool isWatching() const { return m_watcher != nullptr; }

private:
    QString m_directory;
    std::function<void()> m_onChange;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_pending = nullptr;
};

} // namespace corvane

/*
 * Watches one folder and calls m_onChange once after a burst of changes. Each directoryChanged
 * event restarts a single-shot timer, so the call fires only after a full quiet interval. A
 * debounce of 0.25 becomes 250 ms. stop(), which the destructor also calls, deletes the watcher
 * and cancels any call still waiting.
 */
#include "Services/SettingsFileWatcher.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace corvane {

SettingsFileWatcher::SettingsFileWatcher(const QString &directory, double debounce,
                                         std::function<void()> onChange, QObject *parent)
    : QObject(parent), m_directory(directory), m_onChange(std::move(onChange)), m_pending(new QTimer(this))
{
    m_pending->setSingleShot(true);
    m_pending->setInterval(qRound(debounce * 1000));
    connect(m_pending, &QTimer::timeout, this, [this] {
        if (m_onChange)
            m_onChange();
    });
}

SettingsFileWatcher::~SettingsFileWatcher()
{
    stop();
}

void SettingsFileWatcher::start()
{
    if (m_watcher || !QFileInfo(m_directory).isDir())
        return;
    auto *watcher = new QFileSystemWatcher(this);
    // If the path cannot be added, the watcher is discarded, so isWatching() stays false and
    // start() can be tried again.
    if (!watcher->addPath(m_directory)) {
        delete watcher;
        return;
    }
    // Each event moves the call to the end of a new quiet time.
    connect(watcher, &QFileSystemWatcher::directoryChanged, m_pending, qOverload<>(&QTimer::start));
    m_watcher = watcher;
}

void SettingsFileWatcher::stop()
{
    m_pending->stop();
    delete m_watcher;
    m_watcher = nullptr;
}

} // namespace corvane

/*
 * Creates on first use one never-destroyed pool of a single never-expiring thread, so queued file
 * jobs run one at a time in order.
 */
#include "Views/Toolkit/ToolkitWork.h"

#include "ViewModels/ToastManager.h"

namespace corvane::ToolkitWork {

QThreadPool *pool()
{
    static QThreadPool *serial = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(1);
        created->setExpiryTimeout(-1);
        return created;
    }();
    return serial;
}

void reportFailure(const QString &title, const StateFile::Error &error)
{
    ToastManager::shared().show(title, error.description(), ToastManager::Style::error);
}

} // namespace corvane::ToolkitWork

/*
 * Creates one QObject on first call, moved to the application's thread if an application exists,
 * and returns it to every caller.
 */
#include "Platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace MainThread {

QObject *anchor()
{
    static QObject *const object = [] {
        auto *created = new QObject; // deliberately never deleted
        if (const QCoreApplication *app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return object;
}

} // namespace MainThread

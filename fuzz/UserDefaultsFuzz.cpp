// The settings file after a hand edit: every value it holds reads back through
// the typed getters and survives being written again.
#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "FuzzInput.h"
#include "Platform/StateFile.h"
#include "Platform/UserDefaults.h"

using namespace corvane;

namespace {

// A null in a map reads as absent, and is written as absent.
QVariant withoutNulls(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QVariantMap) {
        QVariantMap map;
        const QVariantMap original = value.toMap();
        for (auto it = original.cbegin(); it != original.cend(); ++it)
            if (it.value().isValid())
                map.insert(it.key(), withoutNulls(it.value()));
        return map;
    }
    if (value.metaType().id() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant &item : value.toList())
            list.append(withoutNulls(item));
        return list;
    }
    return value;
}

} // namespace

// The store gathers changes on a timer, which needs an application object.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::scratchFolder() + QStringLiteral("/defaults.json");
    const QString managedPath = fuzz::scratchFolder() + QStringLiteral("/managed.json");
    const QByteArray input = fuzz::bytes(data, size);
    QFile::remove(path);
    if (!StateFile::writeAtomically(managedPath, input))
        std::abort();

    // The same bytes as the administrator's values and as the user's.
    UserDefaults managed(path, managedPath);
    if (!StateFile::writeAtomically(path, input))
        std::abort();
    UserDefaults defaults(path);

    QStringList keys = QJsonDocument::fromJson(input).object().keys();
    if (keys.size() > 8)
        keys.resize(8);
    QVariantMap values;
    for (const QString &key : keys) {
        managed.object(key);
        managed.isManaged(key);
        defaults.boolean(key);
        defaults.number(key);
        defaults.string(key);
        defaults.data(key);
        defaults.date(key);
        defaults.list(key);
        defaults.map(key);
        const QVariant value = defaults.object(key);
        if (value.isValid() && !defaults.setValue(key, value))
            std::abort();
        values.insert(key, value);
    }

    defaults.flush();
    const UserDefaults reread(path);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value().isValid() && reread.object(it.key()) != withoutNulls(it.value()))
            std::abort();
    }

    // Whatever was set aside as unreadable is not needed again.
    for (const QString &name : QDir(fuzz::scratchFolder()).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files))
        QFile::remove(fuzz::scratchFolder() + QLatin1Char('/') + name);
    return 0;
}

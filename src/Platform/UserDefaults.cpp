#include "Platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

#include "Platform/StateFile.h"

namespace corvane {

namespace {

// JSON cannot tell text from bytes or dates; those two are tagged objects.
constexpr auto kDataTag = "$data";
constexpr auto kDateTag = "$date";

QJsonValue encode(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::QString: return v.toString();
    case QMetaType::QByteArray:
        return QJsonObject{{QLatin1String(kDataTag), QString::fromLatin1(v.toByteArray().toBase64())}};
    case QMetaType::QDateTime:
        return QJsonObject{
            {QLatin1String(kDateTag), v.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray a;
        for (const QVariant &item : v.toList())
            a.append(encode(item));
        return a;
    }
    case QMetaType::QVariantMap: {
        QJsonObject o;
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            o.insert(it.key(), encode(it.value()));
        return o;
    }
    default: return QJsonValue::Undefined;
    }
}

QVariant decode(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return v.toBool();
    case QJsonValue::Double: return v.toDouble();
    case QJsonValue::String: return v.toString();
    case QJsonValue::Array: {
        QVariantList l;
        for (const QJsonValue &item : v.toArray())
            l.append(decode(item));
        return l;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        if (o.size() == 1 && o.contains(QLatin1String(kDataTag)) && o.value(QLatin1String(kDataTag)).isString())
            return QByteArray::fromBase64(o.value(QLatin1String(kDataTag)).toString().toLatin1());
        if (o.size() == 1 && o.contains(QLatin1String(kDateTag)) && o.value(QLatin1String(kDateTag)).isString())
            return QDateTime::fromString(o.value(QLatin1String(kDateTag)).toString(), Qt::ISODateWithMs);
        QVariantMap m;
        for (auto it = o.begin(); it != o.end(); ++it)
            m.insert(it.key(), decode(it.value()));
        return m;
    }
    default: return {};
    }
}

bool supported(const QVariant &v)
{
    return !encode(v).isUndefined();
}

// Numbers arrive as int, double, ... : normalise so stored and read-back values compare equal.
QVariant normalised(const QVariant &v)
{
    return decode(encode(v));
}

QVariantMap readMap(const QString &path, bool setAsideWhenCorrupt)
{
    if (path.isEmpty())
        return {};
    std::optional<QJsonDocument> doc;
    if (setAsideWhenCorrupt) {
        doc = StateFile::readJson(path, StateFile::JsonShape::Object);
    } else {
        const auto r = StateFile::read(path);
        if (r.status == StateFile::ReadStatus::Ok) {
            const QJsonDocument d = QJsonDocument::fromJson(r.data);
            if (d.isObject())
                doc = d;
        }
    }
    if (!doc)
        return {};
    return decode(doc->object()).toMap();
}

} // namespace

namespace {
// The administrator's profile; only tests move it (no environment variable can).
QString &standardManagedFilePath()
{
    static QString path = QStringLiteral("/etc/xdg/Corvane Lite/managed.json");
    return path;
}
} // namespace

void UserDefaults::setStandardManagedFilePathForTesting(const QString &path)
{
    standardManagedFilePath() = path;
}

UserDefaults &UserDefaults::standard()
{
    static UserDefaults instance(standardFilePath(), standardManagedFilePath());
    return instance;
}

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Corvane Lite/defaults.json");
}

UserDefaults::UserDefaults(const QString &filePath, const QString &managedFilePath, QObject *parent)
    : QObject(parent), m_filePath(filePath), m_managedFilePath(managedFilePath)
{
    load();
}

void UserDefaults::load()
{
    QMutexLocker lock(&m_mutex);
    m_values = readMap(m_filePath, true);
    // A broken managed profile is the administrator's file: never move it.
    m_managed = readMap(m_managedFilePath, false);
}

void UserDefaults::reloadManaged()
{
    QVariantMap old;
    QVariantMap now;
    {
        QMutexLocker lock(&m_mutex);
        old = m_managed;
        m_managed = readMap(m_managedFilePath, false);
        now = m_managed;
    }
    QSet<QString> keys;
    for (auto it = old.cbegin(); it != old.cend(); ++it)
        keys.insert(it.key());
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        keys.insert(it.key());
    for (const QString &k : keys)
        if (old.value(k) != now.value(k))
            Q_EMIT valueChanged(k);
}

QVariant UserDefaults::object(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    if (auto it = m_managed.constFind(key); it != m_managed.cend())
        return *it;
    if (auto it = m_values.constFind(key); it != m_values.cend())
        return *it;
    if (auto it = m_registered.constFind(key); it != m_registered.cend())
        return *it;
    return {};
}

bool UserDefaults::isManaged(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_managed.contains(key);
}

std::optional<bool> UserDefaults::boolean(const QString &key) const
{
    const QVariant v = object(key);
    return v.metaType().id() == QMetaType::Bool ? std::optional(v.toBool()) : std::nullopt;
}

std::optional<double> UserDefaults::number(const QString &key) const
{
    const QVariant v = object(key);
    return v.metaType().id() == QMetaType::Double ? std::optional(v.toDouble()) : std::nullopt;
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant v = object(key);
    return v.metaType().id() == QMetaType::QString ? std::optional(v.toString()) : std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString &key) const
{
    const QVariant v = object(key);
    return v.metaType().id() == QMetaType::QByteArray ? std::optional(v.toByteArray()) : std::nullopt;
}

std::optional<QDateTime> UserDefaults::date(const QString &key) const
{
    const QVariant v = object(key);
    return v.metaType().id() == QMetaType::QDateTime ? std::optional(v.toDateTime()) : std::nullopt;
}

std::optional<QVariantList> UserDefaults::list(const QString &key) const
{
    const QVariant v = object(key);
    return v.metaType().id() == QMetaType::QVariantList ? std::optional(v.toList()) : std::nullopt;
}

std::optional<QVariantMap> UserDefaults::map(const QString &key) const
{
    const QVariant v = object(key);
    return v.metaType().id() == QMetaType::QVariantMap ? std::optional(v.toMap()) : std::nullopt;
}

bool UserDefaults::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        remove(key);
        return true;
    }
    if (!supported(value))
        return false;
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, normalised(value));
        persistLocked();
    }
    Q_EMIT valueChanged(key);
    return true;
}

void UserDefaults::remove(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_values.remove(key) == 0)
            return;
        persistLocked();
    }
    Q_EMIT valueChanged(key);
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QStringList changed;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
            if (!supported(it.value()))
                continue;
            m_registered.insert(it.key(), normalised(it.value()));
            changed << it.key();
        }
    }
    for (const QString &k : changed)
        Q_EMIT valueChanged(k);
}

void UserDefaults::persistLocked()
{
    const QJsonDocument doc(encode(m_values).toObject());
    auto result = StateFile::writeAtomically(m_filePath, doc.toJson(QJsonDocument::Indented));
    if (!result)
        qWarning("UserDefaults: %s", qPrintable(result.error().message));
}

} // namespace corvane

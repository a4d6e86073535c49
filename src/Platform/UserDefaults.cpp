/*
 * Keeps typed preferences in three maps guarded by m_mutex: managed values from the
 * administrator's file, the user's values, and registered defaults, consulted in that order.
 * encode and decode convert between QVariant and JSON. Every stored value passes through both, so
 * memory matches what a reload gives. setValue and remove mark keys dirty and start a single-shot
 * timer whose timeout runs writePending on a one-thread pool; flush runs it directly. writePending
 * merges dirty keys into the file's current content under a lock file, writes atomically, then
 * adopts other processes' changes.
 */
#include "Platform/UserDefaults.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include "Platform/StateFile.h"

namespace corvane {

namespace {

// JSON cannot tell text from bytes or dates; those two are tagged objects.
constexpr auto kDataTag = "$data";
constexpr auto kDateTag = "$date";

// Every numeric type becomes a JSON double. Bytes become base64 under $data, and dates become UTC
// ISO text with milliseconds under $date. Any type not listed yields Undefined, which supported()
// reads as a refusal.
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
    // A QStringList is written as an array and decodes as a QVariantList, so after normalising
    // list() answers for it.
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

// A one-key object whose key is a tag with a string value turns back into bytes or a date; any
// other object becomes a map. So a map holding exactly one "$data" string reads back as bytes.
// JSON null yields an invalid QVariant.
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
    // Example: setValue(k, 3) stores 3.0 as a Double, so number() finds it, and a later
    // setValue(k, 3.0) changes nothing.
    return decode(encode(v));
}

// Values of different types never count as equal (1.5 is not "1.5"), also inside lists,
// whose QVariant comparison converts their items.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.metaType() != b.metaType())
        return false;
    // Scalars and maps use QVariant's ==; lists recurse, so every item pair must also match in
    // type.
    if (a.metaType().id() != QMetaType::QVariantList)
        return a == b;
    const QVariantList left = a.toList();
    const QVariantList right = b.toList();
    return left.size() == right.size() &&
           std::equal(left.cbegin(), left.cend(), right.cbegin(), [](const QVariant &x, const QVariant &y) {
               return sameValue(x, y);
           });
}

// nullopt when the file is missing, unreadable or not a JSON object.
std::optional<QVariantMap> readMap(const QString &path, bool setAsideWhenCorrupt)
{
    // An empty path, the default for the managed file, means there is no file at all.
    if (path.isEmpty())
        return std::nullopt;
    std::optional<QJsonDocument> doc;
    // The user's file goes through StateFile::readJson asking for an object; the other branch
    // reads raw bytes and accepts only a JSON object.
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
        return std::nullopt;
    return decode(doc->object()).toMap();
}

} // namespace

namespace {
// The administrator's profile; only tests move it (no environment variable can).
QString &standardManagedFilePath()
{
    // A function-local static so tests can replace it; standard() reads it once, when it builds
    // its instance.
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
    // Built on the first call, so a test path set after that has no effect on it.
    static UserDefaults instance(standardFilePath(), standardManagedFilePath());
    // Pending changes reach the disk before the application ends: at its quit,
    // and when it is destroyed without one (while it can still run the writer).
    static const bool flushesAtQuit = [] {
        // Without a QCoreApplication at the first call, only the post routine is registered.
        if (auto *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, &instance, &UserDefaults::flush);
        qAddPostRoutine([] { instance.flush(); });
        return true;
    }();
    Q_UNUSED(flushesAtQuit);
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
    // One pool thread, so writes started by the timer never overlap each other.
    m_writer.setMaxThreadCount(1);
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(kWriteDelay);
    // The timer fires on the object's thread; the write itself runs on the pool thread.
    connect(&m_writeTimer, &QTimer::timeout, this, [this] { m_writer.start([this] { writePending(); }); });
    load();
}

UserDefaults::~UserDefaults()
{
    flush();
}

void UserDefaults::setWriteDelay(std::chrono::milliseconds delay)
{
    m_writeTimer.setInterval(delay);
}

void UserDefaults::load()
{
    QMutexLocker lock(&m_mutex);
    // A missing or unreadable user file starts an empty map.
    m_values = readMap(m_filePath, true).value_or(QVariantMap());
    // A broken managed profile is the administrator's file: never move it.
    m_managed = readMap(m_managedFilePath, false).value_or(QVariantMap());
}

void UserDefaults::reloadManaged()
{
    QVariantMap old;
    QVariantMap now;
    {
        // Both maps are copied under the lock, and signals go out after it is released, so slots
        // that call object() do not block on m_mutex.
        QMutexLocker lock(&m_mutex);
        old = m_managed;
        m_managed = readMap(m_managedFilePath, false).value_or(QVariantMap());
        now = m_managed;
    }
    QSet<QString> keys;
    for (auto it = old.cbegin(); it != old.cend(); ++it)
        keys.insert(it.key());
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        keys.insert(it.key());
    // Each key that was added, dropped or changed in the managed file emits once; unchanged keys
    // stay quiet.
    for (const QString &k : keys)
        if (old.value(k) != now.value(k))
            Q_EMIT valueChanged(k);
}

QVariant UserDefaults::object(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    // Managed beats user, which beats registered: managed x=true and user x=false read as true.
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
    // Only an exact type match counts: a string "1" gives nullopt here. Numbers from any source
    // are Double after normalising or decoding, so number() finds them all.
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
    // An invalid value removes the user's value and still counts as success.
    if (!value.isValid()) {
        remove(key);
        return true;
    }
    if (!supported(value))
        return false;
    const QVariant v = normalised(value);
    {
        QMutexLocker lock(&m_mutex);
        // Setting the same value again changes nothing: no dirty mark, no write, no signal.
        if (auto it = m_values.constFind(key); it != m_values.cend() && sameValue(*it, v))
            return true;
        m_values.insert(key, v);
        // Only dirty keys are taken into the file; keys left untouched may be replaced by the
        // file's content after a write.
        m_dirty.insert(key);
    }
    changed(key);
    return true;
}

void UserDefaults::remove(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        // Only the user's value goes, so a managed or registered value under the key stays
        // visible. Removing an absent key emits nothing.
        if (m_values.remove(key) == 0)
            return;
        m_dirty.insert(key);
    }
    changed(key);
}

void UserDefaults::changed(const QString &key)
{
    scheduleWrite();
    // Emitted on the caller's thread, unlike the signals from the write path.
    Q_EMIT valueChanged(key);
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QStringList changed;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
            // Unsupported values are skipped without notice, and registered values are never
            // marked dirty.
            if (!supported(it.value()))
                continue;
            const QVariant v = normalised(it.value());
            if (auto old = m_registered.constFind(it.key()); old != m_registered.cend() && sameValue(*old, v))
                continue;
            m_registered.insert(it.key(), v);
            changed << it.key();
        }
    }
    for (const QString &k : changed)
        Q_EMIT valueChanged(k);
}

// Example with the 200 ms delay: changes at 0, 150 and 300 ms are written at about 200 and 500 ms,
// since a running timer is left alone.
void UserDefaults::scheduleWrite()
{
    // The timer belongs to this object's thread.
    if (QThread::currentThread() != thread()) {
        // Queued to the object's thread, because a QTimer can only be started there.
        QMetaObject::invokeMethod(
            this, [this] { scheduleWrite(); }, Qt::QueuedConnection);
        return;
    }
    // Not restarted by later changes: a steady stream of them still gets written.
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

void UserDefaults::flush()
{
    // The timer can be stopped only from its own thread. From another thread it may still fire
    // later, and that write then takes only what changed after this flush.
    if (QThread::currentThread() == thread())
        m_writeTimer.stop();
    // Waits for a write already on the pool thread, then writes the rest here on the calling
    // thread.
    m_writer.waitForDone();
    writePending();
}

void UserDefaults::writePending()
{
    // Without a file path the store lives in memory only, and dirty keys are never cleared.
    if (m_filePath.isEmpty())
        return;
    // m_writeMutex serialises this with a concurrent flush. m_mutex is held only while copying, so
    // readers and setters are not held up by disk work.
    QMutexLocker writing(&m_writeMutex);
    QHash<QString, std::optional<QVariant>> ours;
    QVariantMap known;
    {
        QMutexLocker lock(&m_mutex);
        if (m_dirty.isEmpty())
            return;
        for (const QString &key : std::as_const(m_dirty)) {
            auto it = m_values.constFind(key);
            // nullopt marks a key that was removed since the last write.
            ours.insert(key, it == m_values.cend() ? std::nullopt : std::optional(*it));
        }
        // Cleared before the disk work, so a change made during it marks the key dirty again and
        // is kept for the next write.
        m_dirty.clear();
        // Used as the file content when the file cannot be read.
        known = m_values;
    }

    // Another instance may write the same file: read, merge and write under its lock.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QLockFile fileLock(m_filePath + QStringLiteral(".lock"));
    // Waits up to 5 s for another writer, then writes without the lock.
    if (!fileLock.tryLock(5000))
        qWarning("UserDefaults: %s is locked by another process; writing anyway", qPrintable(m_filePath));
    // A missing or broken file holds nothing of the others: start from what this instance knows.
    QVariantMap merged = readMap(m_filePath, true).value_or(known);
    for (auto it = ours.cbegin(); it != ours.cend(); ++it) {
        if (it.value())
            merged.insert(it.key(), *it.value());
        else
            merged.remove(it.key());
    }
    const QJsonDocument doc(encode(merged).toObject());
    if (auto result = StateFile::writeAtomically(m_filePath, doc.toJson(QJsonDocument::Indented)); !result) {
        qWarning("UserDefaults: %s", qPrintable(result.error().message));
        // Kept pending: the next change or flush tries again.
        QMutexLocker lock(&m_mutex);
        // The same keys are marked again, but no timer is started here.
        for (auto it = ours.cbegin(); it != ours.cend(); ++it)
            m_dirty.insert(it.key());
        return;
    }
    // Released before adopting, which touches only memory.
    fileLock.unlock();

    // Take the other instances' changes of keys this one did not touch.
    QStringList adopted;
    {
        QMutexLocker lock(&m_mutex);
        QSet<QString> keys;
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
            keys.insert(it.key());
        for (auto it = merged.cbegin(); it != merged.cend(); ++it)
            keys.insert(it.key());
        for (const QString &key : std::as_const(keys)) {
            // Keys written by this call, or changed locally since its snapshot, keep the local
            // value.
            if (ours.contains(key) || m_dirty.contains(key))
                continue;
            const auto disk = merged.constFind(key);
            const auto mine = m_values.constFind(key);
            // A key absent from the file is removed here too. In the example, font is missing
            // locally, so it is inserted and reported.
            if (disk == merged.cend()) {
                m_values.remove(key);
            } else if (mine == m_values.cend() || !sameValue(*mine, *disk)) {
                m_values.insert(key, *disk);
            } else {
                continue;
            }
            adopted << key;
        }
    }
    // writePending usually runs on the pool thread, so emitChanged routes the signals to the
    // object's thread.
    emitChanged(adopted);
}

void UserDefaults::emitChanged(const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, keys] { emitChanged(keys); }, Qt::QueuedConnection);
        return;
    }
    for (const QString &key : keys)
        Q_EMIT valueChanged(key);
}

} // namespace corvane

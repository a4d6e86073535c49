/*
 * Stores each application secret as one Secret Service item through libsecret's blocking calls,
 * naming the item from a fixed key table and building a one-attribute schema on every call. read,
 * save and remove share a mutex-guarded cache of values and known absences, plus a per-bus record
 * of a service that could not be reached. read answers from the cache first, then from that
 * record, and only then blocks on the bus. A successful keychain call clears the record, while a
 * failure the bus reports as unreachable sets it for m_unreachableMemoryMs. The shared store takes
 * its schema name from a global that tests may replace before the first shared().
 */
#include "Services/KeychainService.h"

#include <atomic>
#include <memory>

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QStringDecoder>

// GLib headers use "signals" as a name; keep Qt's macro out of their way.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace corvane {

namespace {

// Used by retrieve to log read failures that it turns into "no secret".
Q_LOGGING_CATEGORY(lcKeychain, "corvane.keychain")

struct ItemName
{
    KeychainService::KeychainKey key;
    const char *name;
};
using Key = KeychainService::KeychainKey;
// Each KeychainKey needs exactly one entry here: rawItemName hits Q_UNREACHABLE for a missing key,
// and allKeys returns keys in this table's order.
constexpr ItemName kItemNames[] = {
    {Key::githubToken, "com.corvane-lite.github.token"},
    {Key::anthropicAPIKey, "com.corvane-lite.anthropic.apikey"},
    {Key::openAIAPIKey, "com.corvane-lite.openai.apikey"},
    {Key::jiraToken, "com.corvane-lite.jira.token"},
    {Key::jiraEmail, "com.corvane-lite.jira.email"},
    {Key::jiraHost, "com.corvane-lite.jira.host"},
    {Key::linearApiKey, "com.corvane-lite.linear.apikey"},
    {Key::atlassianAccessToken, "com.corvane-lite.atlassian.access"},
    {Key::atlassianRefreshToken, "com.corvane-lite.atlassian.refresh"},
    {Key::atlassianCloudId, "com.corvane-lite.atlassian.cloudid"},
    {Key::atlassianSite, "com.corvane-lite.atlassian.site"},
    {Key::atlassianExpiry, "com.corvane-lite.atlassian.expiry"},
};

// Items other programs write (the issue trackers' tokens): their absence is never cached, so an
// item made while the application runs is found by the next read.
bool writtenElsewhere(Key key)
{
    // These are the same four keys that saveTrackerCredential accepts.
    return key == Key::jiraToken || key == Key::jiraEmail || key == Key::jiraHost || key == Key::linearApiKey;
}

const char *rawItemName(Key key)
{
    for (const ItemName &item : kItemNames) {
        if (item.key == key)
            return item.name;
    }
    // Reached only when a key has no entry in kItemNames.
    Q_UNREACHABLE();
}

// The schema keeps a pointer into name's data rather than a copy, so name must outlive every use
// of the schema; callers pass m_schemaName, which lives as long as the service.
SecretSchema schemaNamed(const QByteArray &name)
{
    SecretSchema schema{};
    schema.name = name.constData();
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {KeychainService::kAccountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The entry with a null name ends libsecret's attribute list, so the schema has exactly one
    // attribute.
    schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}

// With these deleters, every return path frees the GError and SecretValue that libsecret hands
// over.
struct GErrorDeleter
{
    void operator()(GError *e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct SecretValueDeleter
{
    void operator()(SecretValue *v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;

// The bus could not reach a Secret Service (none installed, activation timed out, no bus):
// asking again soon would only wait again. Errors the service itself sent are not this.
bool isUnreachable(const GError *error)
{
    // Any GIO error other than a wrapped remote D-Bus error or a cancellation means the bus itself
    // failed.
    if (error->domain == G_IO_ERROR)
        return error->code != G_IO_ERROR_DBUS_ERROR && error->code != G_IO_ERROR_CANCELLED;
    // Errors from other domains, such as those the Secret Service sends, count as reached.
    if (error->domain != G_DBUS_ERROR)
        return false;
    switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_FILE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        return true;
    default:
        return false;
    }
}

// Keys m_unreachable. The value is empty when the variable is unset, so all such lookups share one
// entry.
QByteArray sessionBusAddress()
{
    return qgetenv("DBUS_SESSION_BUS_ADDRESS");
}

KeychainService::KeychainError errorFrom(KeychainService::KeychainError::Kind kind, const GError *error)
{
    // error is null when libsecret reports failure without a GError, as save can; the status is
    // then -1 and the message is empty.
    return {kind, error ? error->code : -1, error ? QString::fromUtf8(error->message) : QString()};
}

} // namespace

QString KeychainService::KeychainError::description() const
{
    // encodingError returns early, so its text never gets a message appended.
    QString text;
    switch (kind) {
    case Kind::encodingError:
        return QStringLiteral("Failed to encode value for Keychain storage");
    case Kind::saveFailed:
        text = QStringLiteral("Failed to save to Keychain (status: %1)").arg(status);
        break;
    case Kind::deleteFailed:
        text = QStringLiteral("Failed to delete from Keychain (status: %1)").arg(status);
        break;
    case Kind::readFailed:
        text = QStringLiteral("Failed to read from Keychain (status: %1)").arg(status);
        break;
    }
    if (!message.isEmpty())
        text += QStringLiteral(": ") + message;
    return text;
}

QString KeychainService::itemName(KeychainKey key)
{
    return QLatin1String(rawItemName(key));
}

QList<KeychainService::KeychainKey> KeychainService::allKeys()
{
    QList<KeychainKey> keys;
    for (const ItemName &item : kItemNames)
        keys.append(item.key);
    return keys;
}

namespace {
QByteArray g_defaultSchemaName = KeychainService::kSchemaName;
std::atomic_bool g_sharedMade = false;
} // namespace

KeychainService &KeychainService::shared()
{
    // The comma expression sets g_sharedMade before the name is read, so a later
    // setDefaultSchemaNameForTesting trips its assertion. The static is initialized only once, on
    // the first call.
    static KeychainService service((g_sharedMade = true, g_defaultSchemaName));
    return service;
}

QByteArray KeychainService::defaultSchemaName()
{
    return g_defaultSchemaName;
}

void KeychainService::setDefaultSchemaNameForTesting(const QByteArray &schemaName)
{
    // Q_ASSERT_X checks only in debug builds; in release, a late call still changes the name that
    // later stores default to.
    Q_ASSERT_X(!g_sharedMade, "KeychainService", "the shared keychain is already in use");
    g_defaultSchemaName = schemaName;
}

KeychainService::KeychainService(const QByteArray &schemaName) : m_schemaName(schemaName) {}

std::optional<KeychainService::KeychainError> KeychainService::rememberedUnreachable()
{
    // An expired entry is not removed here; it is ignored until rememberUnreachable or
    // forgetUnreachable replaces or removes it.
    const auto found = m_unreachable.constFind(sessionBusAddress());
    if (found == m_unreachable.constEnd() || found->until.hasExpired())
        return std::nullopt;
    KeychainError error = found->error;
    // A remembered save or delete failure carries saveFailed or deleteFailed, so its kind is
    // rewritten for the read that reports it.
    error.kind = KeychainError::Kind::readFailed;
    return error;
}

void KeychainService::rememberUnreachable(const KeychainError &error)
{
    // With the default 60000, reads on this bus fail at once for 60 s. With 0, the deadline has
    // already expired, so every read asks again.
    m_unreachable.insert(sessionBusAddress(), {QDeadlineTimer(m_unreachableMemoryMs), error});
}

void KeychainService::forgetUnreachable()
{
    m_unreachable.remove(sessionBusAddress());
}

void KeychainService::setUnreachableMemoryMs(int milliseconds)
{
    QMutexLocker lock(&m_cacheLock);
    m_unreachableMemoryMs = milliseconds;
    // Clearing drops deadlines set under the old length, so they cannot outlast the new one.
    m_unreachable.clear();
}

std::optional<std::optional<QString>> KeychainService::cached(KeychainKey key)
{
    QMutexLocker lock(&m_cacheLock);
    const auto found = m_cache.constFind(key);
    if (found == m_cache.constEnd())
        return std::nullopt;
    // An empty outer optional means the key is not cached; an empty inner optional means its
    // absence is cached.
    return *found;
}

std::expected<std::optional<QString>, KeychainService::KeychainError> KeychainService::read(KeychainKey key)
{
    {
        // The lock covers only the cache check and is released before the blocking lookup, so
        // other threads' cached reads do not wait on the bus. Two threads may then look up the
        // same key at once, and the later insert wins.
        QMutexLocker lock(&m_cacheLock);
        const auto cached = m_cache.constFind(key);
        if (cached != m_cache.constEnd())
            return *cached;
        if (auto unreachable = rememberedUnreachable())
            return std::unexpected(*unreachable);
    }

    const SecretSchema schema = schemaNamed(m_schemaName);
    GError *rawError = nullptr;
    // An absent item gives a null value with no error.
    const ValuePtr value(secret_password_lookup_binary_sync(
        &schema, nullptr, &rawError, KeychainService::kAccountAttribute, rawItemName(key), nullptr));
    const ErrorPtr error(rawError);
    if (error) {
        const KeychainError failure = errorFrom(KeychainError::Kind::readFailed, error.get());
        QMutexLocker lock(&m_cacheLock);
        // A service-side error shows the bus answered, so any remembered unreachability is
        // dropped.
        if (isUnreachable(error.get()))
            rememberUnreachable(failure);
        else
            forgetUnreachable();
        return std::unexpected(failure);
    }

    std::optional<QString> result;
    if (value) {
        gsize length = 0;
        const gchar *data = secret_value_get(value.get(), &length);
        // Invalid UTF-8 sets hasError and leaves result empty, so the item is treated as absent
        // and cached as such, except for keys written elsewhere.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(QByteArrayView(data, qsizetype(length)));
        // Data that is not UTF-8 is no usable secret.
        if (!decoder.hasError())
            result = std::move(text);
    }
    QMutexLocker lock(&m_cacheLock);
    forgetUnreachable();
    // For example, a missing linearApiKey is not cached and the next read asks again, while a
    // missing githubToken is cached as absent.
    if (result || !writtenElsewhere(key))
        m_cache.insert(key, result);
    return result;
}

std::optional<QString> KeychainService::retrieve(KeychainKey key)
{
    auto result = read(key);
    if (!result) {
        qCWarning(lcKeychain, "reading %s: %s", rawItemName(key),
                  qUtf8Printable(result.error().description()));
        return std::nullopt;
    }
    return *result;
}

std::expected<void, KeychainService::KeychainError> KeychainService::save(KeychainKey key,
                                                                          const QString &value)
{
    // Lone surrogates fail isValidUtf16 and are refused before any keychain call, since they have
    // no UTF-8 form.
    if (!value.isValidUtf16())
        return std::unexpected(KeychainError{KeychainError::Kind::encodingError, 0, {}});
    const QByteArray data = value.toUtf8();

    // The Secret Service replaces an item with the same attributes in place,
    // so the old secret stays unless the new one is stored.
    const SecretSchema schema = schemaNamed(m_schemaName);
    // The secret is labelled "text/plain"; read decodes the bytes as UTF-8 regardless of the
    // label.
    const ValuePtr secret(secret_value_new(data.constData(), data.size(), "text/plain"));
    GError *rawError = nullptr;
    // The item's label and its account attribute are both the item name.
    const gboolean stored = secret_password_store_binary_sync(
        &schema, SECRET_COLLECTION_DEFAULT, rawItemName(key), secret.get(), nullptr, &rawError,
        KeychainService::kAccountAttribute, rawItemName(key), nullptr);
    const ErrorPtr error(rawError);
    QMutexLocker lock(&m_cacheLock);
    if (!stored || error) {
        const KeychainError failure = errorFrom(KeychainError::Kind::saveFailed, error.get());
        // A failure the service itself reported leaves any remembered unreachability in place,
        // unlike read, which forgets it.
        if (error && isUnreachable(error.get()))
            rememberUnreachable(failure);
        return std::unexpected(failure);
    }
    forgetUnreachable();
    // The value is cached exactly as given, so a read that follows returns it without a lookup.
    m_cache.insert(key, value);
    return {};
}

std::expected<void, KeychainService::KeychainError> KeychainService::remove(KeychainKey key)
{
    const SecretSchema schema = schemaNamed(m_schemaName);
    GError *rawError = nullptr;
    // False without an error means there was nothing to delete.
    secret_password_clear_sync(&schema, nullptr, &rawError, KeychainService::kAccountAttribute,
                               rawItemName(key), nullptr);
    const ErrorPtr error(rawError);

    QMutexLocker lock(&m_cacheLock);
    if (error) {
        // The item may still be there: forget what we knew so the next read asks.
        m_cache.remove(key);
        const KeychainError failure = errorFrom(KeychainError::Kind::deleteFailed, error.get());
        if (isUnreachable(error.get()))
            rememberUnreachable(failure);
        return std::unexpected(failure);
    }
    forgetUnreachable();
    // Keys written elsewhere are dropped from the cache so the next read asks the keychain; other
    // keys are cached as absent.
    if (writtenElsewhere(key))
        m_cache.remove(key);
    else
        m_cache.insert(key, std::nullopt);
    return {};
}

std::expected<void, KeychainService::KeychainError> KeychainService::saveTrackerCredential(KeychainKey key, const QString &value)
{
    // Any other key is refused before the keychain is touched.
    if (key != KeychainKey::jiraToken && key != KeychainKey::jiraEmail && key != KeychainKey::jiraHost &&
        key != KeychainKey::linearApiKey)
        return std::unexpected(KeychainError{KeychainError::Kind::encodingError, 0, {}});
    // For example, "  abc\n" is stored as "abc", while "   " deletes the item.
    if (value.trimmed().isEmpty())
        return remove(key);
    return save(key, value.trimmed());
}

} // namespace corvane

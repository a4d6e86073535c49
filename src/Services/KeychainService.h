#pragma once

#include <expected>
#include <optional>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

namespace corvane {

// Every secret of the application, one Secret Service item per secret, with an
// in-memory cache so frequent readers (Git commands read the access token) ask
// the keychain once per process. Callable from any thread; the keychain calls
// block, so the main thread should not make the first read of a key.
//
// Item format: schema kSchemaName, one attribute kAccountAttribute holding the
// item name ("com.corvane-lite.<service>.<item>"), the secret as UTF-8 text,
// labelled with the item name, in the default collection. Secrets are never
// stored anywhere else.
//
// A Secret Service that is missing or does not answer costs the bus's whole
// activation wait (up to 25 s); after one such failure reads on the same bus fail
// at once for a while, until a write or a read succeeds.
class KeychainService
{
public:
    enum class KeychainKey
    {
        githubToken,
        anthropicAPIKey,
        openAIAPIKey,
        jiraToken,
        jiraEmail,
        jiraHost,
        linearApiKey,
        atlassianAccessToken,
        atlassianRefreshToken,
        atlassianCloudId,
        atlassianSite,
        atlassianExpiry,
    };

    struct KeychainError
    {
        enum class Kind
        {
            saveFailed,
            deleteFailed,
            encodingError,
            readFailed
        };
        Kind kind = Kind::saveFailed;
        // The Secret Service's error code and message (empty for encodingError).
        int status = 0;
        QString message;

        // "Failed to save to Keychain (status: N)" and its siblings, followed by
        // the Secret Service's own message when it gave one.
        QString description() const;
    };

    static constexpr const char *kSchemaName = "com.corvane-lite.Keychain";
    static constexpr const char *kAccountAttribute = "account";

    static QString itemName(KeychainKey key);
    static QList<KeychainKey> allKeys();

    // The application's store.
    static KeychainService &shared();
    // Tests run side by side against one keyring: each process keeps its items under its own
    // schema so one test's sign-in never shows in another. Call before the first shared().
    static void setDefaultSchemaNameForTesting(const QByteArray &schemaName);
    static QByteArray defaultSchemaName();

    // A store with its own, empty cache (as after a restart). Tests pass a
    // schema name of their own so parallel test processes never share items.
    explicit KeychainService(const QByteArray &schemaName = defaultSchemaName());
    KeychainService(const KeychainService &) = delete;
    KeychainService &operator=(const KeychainService &) = delete;

    // A key's value, its known absence, or why the keychain could not be read.
    // Values and absences are cached; a failed read is not, so it is retried. The absence of
    // an item other programs write (issue-tracker tokens) is not cached either.
    std::expected<std::optional<QString>, KeychainError> read(KeychainKey key);
    // What read() would answer from the cache alone, without asking the keychain: none while
    // the key has not been read (or was forgotten). Never blocks on the Secret Service.
    std::optional<std::optional<QString>> cached(KeychainKey key);

    // How long a Secret Service that was not reached is taken as unreachable (60 s); tests
    // shorten it. Zero asks again on every read.
    void setUnreachableMemoryMs(int milliseconds);

    std::optional<QString> getGitHubToken() { return retrieve(KeychainKey::githubToken); }
    std::expected<void, KeychainError> saveGitHubToken(const QString &token)
    {
        return save(KeychainKey::githubToken, token);
    }
    std::expected<void, KeychainError> deleteGitHubToken() { return remove(KeychainKey::githubToken); }

    std::optional<QString> getAnthropicAPIKey() { return retrieve(KeychainKey::anthropicAPIKey); }
    std::expected<void, KeychainError> saveAnthropicAPIKey(const QString &key)
    {
        return save(KeychainKey::anthropicAPIKey, key);
    }
    std::expected<void, KeychainError> deleteAnthropicAPIKey()
    {
        return remove(KeychainKey::anthropicAPIKey);
    }

    std::optional<QString> getOpenAIAPIKey() { return retrieve(KeychainKey::openAIAPIKey); }
    std::expected<void, KeychainError> saveOpenAIAPIKey(const QString &key)
    {
        return save(KeychainKey::openAIAPIKey, key);
    }
    std::expected<void, KeychainError> deleteOpenAIAPIKey() { return remove(KeychainKey::openAIAPIKey); }

    // Written outside the application.
    std::optional<QString> getJiraToken() { return retrieve(KeychainKey::jiraToken); }
    std::optional<QString> getJiraEmail() { return retrieve(KeychainKey::jiraEmail); }
    std::optional<QString> getJiraHost() { return retrieve(KeychainKey::jiraHost); }
    std::optional<QString> getLinearApiKey() { return retrieve(KeychainKey::linearApiKey); }
    // Stores one of the four items above as the user typed it in the work hub; a blank value
    // deletes the item. Any other key is refused with encodingError.
    std::expected<void, KeychainError> saveTrackerCredential(KeychainKey key, const QString &value);
    // Deletes any item (tests start from a clean keychain with it); a missing item is no error.
    std::expected<void, KeychainError> deleteItem(KeychainKey key) { return remove(key); }

    std::optional<QString> getAtlassianAccessToken() { return retrieve(KeychainKey::atlassianAccessToken); }
    std::expected<void, KeychainError> saveAtlassianAccessToken(const QString &token)
    {
        return save(KeychainKey::atlassianAccessToken, token);
    }
    std::optional<QString> getAtlassianRefreshToken() { return retrieve(KeychainKey::atlassianRefreshToken); }
    std::expected<void, KeychainError> saveAtlassianRefreshToken(const QString &token)
    {
        return save(KeychainKey::atlassianRefreshToken, token);
    }
    std::optional<QString> getAtlassianCloudId() { return retrieve(KeychainKey::atlassianCloudId); }
    std::expected<void, KeychainError> saveAtlassianCloudId(const QString &cloudId)
    {
        return save(KeychainKey::atlassianCloudId, cloudId);
    }
    std::optional<QString> getAtlassianSite() { return retrieve(KeychainKey::atlassianSite); }
    std::expected<void, KeychainError> saveAtlassianSite(const QString &site)
    {
        return save(KeychainKey::atlassianSite, site);
    }
    std::optional<QString> getAtlassianExpiry() { return retrieve(KeychainKey::atlassianExpiry); }
    std::expected<void, KeychainError> saveAtlassianExpiry(const QString &expiry)
    {
        return save(KeychainKey::atlassianExpiry, expiry);
    }

private:
    // A read failure answers "no secret" here (and is logged); read() reports it.
    std::optional<QString> retrieve(KeychainKey key);
    // Replaces the item in place: on failure the previous secret stays.
    std::expected<void, KeychainError> save(KeychainKey key, const QString &value);
    // Deleting an item that does not exist succeeds.
    std::expected<void, KeychainError> remove(KeychainKey key);

    // Remembered per session bus, so a process that changes its bus asks the new one.
    struct Unreachable
    {
        QDeadlineTimer until;
        KeychainError error;
    };
    // Call with m_cacheLock held.
    std::optional<KeychainError> rememberedUnreachable();
    void rememberUnreachable(const KeychainError &error);
    void forgetUnreachable();

    const QByteArray m_schemaName;
    QMutex m_cacheLock;
    QHash<KeychainKey, std::optional<QString>> m_cache;
    QHash<QByteArray, Unreachable> m_unreachable;
    int m_unreachableMemoryMs = 60000;
};

} // namespace corvane

#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QVariant>

namespace corvane {

// Typed key-value preferences in one JSON file. Keys are kept literally ("/"
// and ":" included). Lookup order: managed values (administrator profile),
// then the user's, then registered defaults. A typed read of a value of
// another type answers "absent".
//
// Changes are written shortly after they are made, coalesced, by one writer
// thread, atomically. Before each write the file is read again and the keys
// this instance did not change are taken from it, so another running instance
// keeps its changes (a lock file keeps two writers apart). flush() writes
// synchronously; the application's quit and the destructor call it.
//
// Stored types: bool, number (double), text, data (bytes), date, list and map;
// lists and maps hold the same types.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    // The application's store: $XDG_CONFIG_HOME/Corvane Lite/defaults.json, managed
    // values from /etc/xdg/Corvane Lite/managed.json. Main thread.
    static UserDefaults &standard();
    // Test seam: the managed profile standard() reads, set before its first use.
    static void setStandardManagedFilePathForTesting(const QString &path);
    static QString standardFilePath();

    explicit UserDefaults(const QString &filePath, const QString &managedFilePath = {}, QObject *parent = nullptr);
    ~UserDefaults() override;

    // How long changes gather before they are written.
    static constexpr std::chrono::milliseconds kWriteDelay{200};
    void setWriteDelay(std::chrono::milliseconds delay);

    QString filePath() const { return m_filePath; }

    // Any value, managed > user > registered; invalid QVariant when absent.
    QVariant object(const QString &key) const;
    bool contains(const QString &key) const { return object(key).isValid(); }
    bool isManaged(const QString &key) const;

    std::optional<bool> boolean(const QString &key) const;
    std::optional<double> number(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;
    std::optional<QDateTime> date(const QString &key) const;
    std::optional<QVariantList> list(const QString &key) const;
    std::optional<QVariantMap> map(const QString &key) const;

    // Conveniences with a fallback for absent or mistyped values.
    bool boolValue(const QString &key, bool fallback = false) const { return boolean(key).value_or(fallback); }
    double doubleValue(const QString &key, double fallback = 0) const { return number(key).value_or(fallback); }
    QString stringValue(const QString &key, const QString &fallback = {}) const
    {
        return string(key).value_or(fallback);
    }

    // Stores a value of one of the supported types (ints become numbers); an
    // invalid QVariant removes the key. Returns false for an unsupported type.
    bool setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Registered defaults are never written to disk.
    void registerDefaults(const QVariantMap &defaults);

    // Re-reads managed values (an administrator may change them while running).
    void reloadManaged();

    // Writes pending changes now and waits for a write in progress.
    void flush();

Q_SIGNALS:
    // Emitted after a value of the key changed: set, removed, registered, or
    // changed in the file by another instance.
    void valueChanged(const QString &key);

private:
    void load();
    void changed(const QString &key);
    void scheduleWrite();
    void writePending();
    void emitChanged(const QStringList &keys);

    QString m_filePath;
    QString m_managedFilePath;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    QVariantMap m_managed;
    QVariantMap m_registered;
    // Keys this instance changed since its last write.
    QSet<QString> m_dirty;

    // One write at a time, whether from the writer thread or flush().
    QMutex m_writeMutex;
    QTimer m_writeTimer;
    QThreadPool m_writer;
};

} // namespace corvane

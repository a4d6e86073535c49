#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

namespace corvane {

// Commit authors' pictures from the e-mail-hash avatar service (its address a setting; empty:
// no pictures). A lookup answers at once from memory, or starts one fetch per address; each
// successful fetch posts "avatarLoaded". Main thread.
class AvatarService : public QObject
{
    Q_OBJECT
public:
    static AvatarService &shared();

    // The cached picture, whatever size it was made for; otherwise a null image, and a fetch
    // starts unless one runs for the address.
    QImage avatar(const QString &email, int size);

    // Lower case, spaces and tabs stripped at both ends (line breaks stay).
    static QString normalized(const QString &email);
    // 32 lower-case hexadecimal digits of the MD5 of the UTF-8 bytes.
    static QString hash(const QString &normalizedEmail);

    bool isFetching(const QString &email) const { return m_inFlight.contains(normalized(email)); }
    // Tests start from nothing.
    void clearForTesting();

private:
    AvatarService() = default;
    void startFetch(const QString &email, int size);

    QHash<QString, QImage> m_cache;
    QSet<QString> m_inFlight;
};

} // namespace corvane

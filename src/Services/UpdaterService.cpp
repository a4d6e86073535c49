/*
 * Fetches the update feed over HTTP, parses its items and picks the newest version above the
 * installed one, then exposes the answer as properties with change signals. A check starts from a
 * one-shot timer, a repeating timer or checkForUpdates; m_checking allows one in flight, and
 * canCheckForUpdates follows it and whether a feed address is set. The reply is handled on the
 * main thread by finishCheck, which updates state only on success and then emits the user or
 * background signal. Download pages open through a replaceable opener, for web addresses only.
 */
#include "Services/UpdaterService.h"

#include <QDesktopServices>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVersionNumber>
#include <QXmlStreamReader>

#include "Platform/HttpClient.h"
#include "Platform/MainThread.h"
#include "Platform/UserDefaults.h"
#include "Services/ServiceAddress.h"

namespace corvane {

namespace UpdateFeed {

namespace {

// A version may come under either name, as an element or as an enclosure attribute.
bool isVersionName(QStringView name)
{
    return name == u"shortVersionString" || name == u"version";
}

// Notes may come as HTML: they are shown as plain text.
QString plainText(const QString &notes)
{
    // Text with no "<" is taken as plain and only trimmed; anything else is read as HTML, e.g.
    // "<p>Fixes</p>" becomes "Fixes".
    if (!notes.contains(u'<'))
        return notes.trimmed();
    return QTextDocumentFragment::fromHtml(notes).toPlainText().trimmed();
}

} // namespace

std::optional<QList<UpdateItem>> parse(const QByteArray &xml, QString *error)
{
    QXmlStreamReader reader(xml);
    QList<UpdateItem> items;
    std::optional<UpdateItem> current;
    QString shortVersion;
    // Records whether any element was read; without one the feed is rejected even when the reader
    // reports no error.
    bool sawRoot = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            sawRoot = true;
            const QStringView name = reader.name();
            if (name == u"item") {
                // Each item starts empty, and shortVersion is per item.
                current = UpdateItem{};
                shortVersion.clear();
            } else if (current && name == u"enclosure") {
                // An enclosure's version attribute is taken only while the item has no version
                // yet.
                for (const QXmlStreamAttribute &attribute : reader.attributes())
                    if (isVersionName(attribute.name()) && current->version.isEmpty())
                        current->version = attribute.value().toString();
            } else if (current && isVersionName(name)) {
                // A version element overwrites any earlier version; shortVersionString is kept
                // aside and wins at the item's end.
                const QString text = reader.readElementText().trimmed();
                if (name == u"shortVersionString")
                    shortVersion = text;
                else
                    current->version = text;
            } else if (current && name == u"description") {
                current->notes = plainText(reader.readElementText());
            } else if (current && name == u"link") {
                // StrictMode: an address with invalid characters becomes an invalid QUrl, which
                // openDownloadPage refuses.
                current->downloadPage = QUrl(reader.readElementText().trimmed(), QUrl::StrictMode);
            }
        } else if (reader.isEndElement() && reader.name() == u"item" && current) {
            // E.g. shortVersionString "2.1" with version "210" gives the item version "2.1".
            if (!shortVersion.isEmpty())
                current->version = shortVersion;
            // Items with no version at all are dropped.
            if (!current->version.isEmpty())
                items << *current;
            current.reset();
        }
    }
    // On a reader error the items read so far are discarded.
    if (reader.hasError() || !sawRoot) {
        if (error)
            *error = reader.hasError() ? reader.errorString() : QStringLiteral("The update feed is empty.");
        return std::nullopt;
    }
    return items;
}

std::optional<UpdateItem> newestAfter(const QList<UpdateItem> &items, const QString &currentVersion)
{
    // Compared as dotted numbers, so "1.10" is newer than "1.9"; an item version that does not
    // parse is null and skipped.
    const QVersionNumber installed = QVersionNumber::fromString(currentVersion);
    std::optional<UpdateItem> best;
    for (const UpdateItem &item : items) {
        const QVersionNumber version = QVersionNumber::fromString(item.version);
        if (version.isNull() || QVersionNumber::compare(version, installed) <= 0)
            continue;
        // Among equal versions the first item found is kept.
        if (!best || QVersionNumber::compare(version, QVersionNumber::fromString(best->version)) > 0)
            best = item;
    }
    return best;
}

} // namespace UpdateFeed

UpdaterService::UpdaterService(QObject *parent, int firstCheckDelayMs, int checkIntervalMs)
    : QObject(parent), m_currentVersion(QStringLiteral(CORVANE_VERSION))
{
    m_opener = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    refreshCanCheck();
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == ServiceAddress::updateFeedKey)
            refreshCanCheck();
    });
    // The first check waits for the delay; the repeating timer starts now, so its first tick is
    // one interval after construction.
    QTimer::singleShot(firstCheckDelayMs, this, &UpdaterService::backgroundCheck);
    m_dailyTimer = new QTimer(this);
    m_dailyTimer->setInterval(checkIntervalMs);
    connect(m_dailyTimer, &QTimer::timeout, this, &UpdaterService::backgroundCheck);
    m_dailyTimer->start();
}

void UpdaterService::refreshCanCheck()
{
    // Emits only when the value actually changes.
    const bool canCheck = !m_checking && ServiceAddress::configured(ServiceAddress::updateFeedKey).has_value();
    if (canCheck == m_canCheck)
        return;
    m_canCheck = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}

QString UpdaterService::badgeToolTip() const
{
    return m_latestVersion ? QStringLiteral("Update to v") + *m_latestVersion : QStringLiteral("Update available");
}

void UpdaterService::backgroundCheck()
{
    // Automatic checks count as on when the setting was never stored.
    if (!UserDefaults::standard().boolValue(automaticChecksKey, true))
        return;
    startCheck(false);
}

void UpdaterService::checkForUpdates()
{
    startCheck(true);
}

void UpdaterService::startCheck(bool userInitiated)
{
    const std::optional<QUrl> feed = ServiceAddress::configured(ServiceAddress::updateFeedKey);
    // A check already running drops the new request without a signal, even a user's; without a
    // feed, only a user check reports back.
    if (!feed || m_checking) {
        if (userInitiated && !feed)
            Q_EMIT userCheckFinished({std::nullopt, QStringLiteral("No update feed is set.")});
        return;
    }
    m_checking = true;
    // canCheck turns false for as long as this check runs.
    refreshCanCheck();
    HttpClient(*feed).send("GET", feed->toString()).then(
        MainThread::anchor(), MainThread::guarded(this, [this, userInitiated](HttpResult<HttpResponse> result) {
            UpdateCheckOutcome outcome;
            if (!result) {
                outcome.error = result.error().description();
            } else {
                QString error;
                if (const auto items = UpdateFeed::parse(result->body, &error))
                    outcome.update = UpdateFeed::newestAfter(*items, m_currentVersion);
                else
                    outcome.error = QStringLiteral("The update feed could not be read: ") + error;
            }
            finishCheck(userInitiated, outcome);
        }));
}

void UpdaterService::finishCheck(bool userInitiated, const UpdateCheckOutcome &outcome)
{
    // Cleared before refreshCanCheck below, so checking becomes possible again.
    m_checking = false;
    // A failed check leaves the badge as the last answer left it.
    if (outcome.error.isEmpty()) {
        // A successful answer of no update clears the stored update and the badge.
        m_latestUpdate = outcome.update;
        const std::optional<QString> version =
            outcome.update ? std::optional(outcome.update->version) : std::nullopt;
        if (version != m_latestVersion) {
            m_latestVersion = version;
            Q_EMIT latestVersionChanged();
        }
        if (outcome.update.has_value() != m_updateAvailable) {
            m_updateAvailable = outcome.update.has_value();
            Q_EMIT updateAvailableChanged(m_updateAvailable);
        }
    }
    refreshCanCheck();
    if (userInitiated)
        Q_EMIT userCheckFinished(outcome);
    else
        Q_EMIT backgroundCheckFinished(outcome);
}

bool UpdaterService::openDownloadPage(const QUrl &page) const
{
    const QString scheme = page.scheme().toLower();
    if (!page.isValid() || page.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return false;
    m_opener(page);
    return true;
}

} // namespace corvane

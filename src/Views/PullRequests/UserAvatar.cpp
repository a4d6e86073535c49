/*
 * Fetches pictures by address once per process and paints them clipped to circles. load wraps a
 * plain GET with a 15-second timeout and hands it to loadWith. loadWith answers from known() at
 * once, or queues the caller in pending() and starts the fetch only for the first waiter of a key.
 * When the fetch ends on the main thread, the picture (null on failure) is cached and each waiter
 * whose context is still alive receives it. UserAvatar requests its user's picture when it is
 * built and repaints when the picture arrives.
 */
#include "Views/PullRequests/UserAvatar.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "Platform/HttpClient.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {

// The QPointer becomes null once the context object is destroyed, and that waiter's callback is
// then skipped.
struct Waiter
{
    QPointer<QObject> context;
    std::function<void(const QPixmap &)> done;
};

QHash<QString, QPixmap> &known()
{
    static QHash<QString, QPixmap> pictures;
    return pictures;
}

// Addresses being fetched, with whoever waits for them: one fetch per address.
QHash<QString, QList<Waiter>> &pending()
{
    static QHash<QString, QList<Waiter>> waiters;
    return waiters;
}

} // namespace

QUrl AvatarImages::loadableUrl(const std::optional<QString> &address)
{
    if (!address)
        return {};
    // StrictMode refuses malformed text instead of guessing a repair. A missing address, an
    // invalid one, one without a host, or any scheme other than http or https gives an empty URL.
    const QUrl url(*address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        return {};
    return url;
}

void AvatarImages::load(const QUrl &url, QObject *context, std::function<void(const QPixmap &)> done)
{
    // An empty URL, which is what loadableUrl returns when it refuses, ends here without calling
    // done, so the caller keeps its placeholder.
    if (url.isEmpty())
        return;
    const QString key = url.toString();
    loadWith(
        key,
        [key] {
            HttpClient client;
            client.setTimeoutMs(15000);
            return client.send("GET", key);
        },
        context, std::move(done));
}

void AvatarImages::loadWith(const QString &key, const Fetch &fetch, QObject *context,
                            std::function<void(const QPixmap &)> done)
{
    // A known key calls done synchronously, before loadWith returns, and without checking the
    // context.
    if (const auto it = known().constFind(key); it != known().constEnd()) {
        done(*it);
        return;
    }
    // Read before appending, so only the first waiter for a key starts the fetch; later ones join
    // its list.
    const bool started = pending().contains(key);
    pending()[key].append(Waiter{context, std::move(done)});
    if (started)
        return;
    fetch().then(MainThread::anchor(), [key](const HttpResult<HttpResponse> &reply) {
        QPixmap picture;
        if (reply)
            picture.loadFromData(reply->body);
        known().insert(key, picture);
        // The waiter list is taken out before callbacks run, so a callback that asks for the same
        // key finds it in known().
        const QList<Waiter> waiters = pending().take(key);
        for (const Waiter &waiter : waiters)
            if (waiter.context)
                waiter.done(picture);
    });
}

void AvatarImages::paintRound(QPainter &painter, const QRectF &rect, const QPixmap &picture)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(rect);
    painter.setClipPath(circle);
    // Scaled in device pixels so high-density screens get a sharp picture.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize target = (rect.size() * ratio).toSize();
    // Fills the target and overshoots one side. For example, a 200×100 picture for a 40×40 target
    // becomes 80×40, and the source rectangle starts at x 20.
    const QPixmap scaled = picture.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Cropped to the middle of the picture.
    const QRect source((scaled.width() - target.width()) / 2, (scaled.height() - target.height()) / 2, target.width(),
                       target.height());
    painter.drawPixmap(rect, scaled, source);
    painter.restore();
}

UserAvatar::UserAvatar(const std::optional<GitHubUser> &user, int size, const QColor &placeholder, QWidget *parent)
    : QWidget(parent), m_placeholder(placeholder)
{
    setFixedSize(size, size);
    setAccessibleName(user ? user->login : QString());
    AvatarImages::load(AvatarImages::loadableUrl(user ? user->avatarUrl : std::nullopt), this,
                       [this](const QPixmap &picture) {
                           m_picture = picture;
                           update();
                       });
}

void UserAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_picture.isNull()) {
        AvatarImages::paintRound(p, QRectF(rect()), m_picture);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_placeholder);
    p.drawEllipse(QRectF(rect()));
}

} // namespace corvane

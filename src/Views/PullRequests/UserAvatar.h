#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QFuture>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include "Models/GitHubModels.h"
#include "Platform/HttpClient.h"

namespace corvane {

// Pictures of hosted-Git users and images of comments, fetched once per address for the
// process, over http(s) only and without credentials unless a fetch of the caller's adds them;
// a failed fetch is remembered as a null picture.
namespace AvatarImages {
// The address when it may be fetched (http or https with a host), else an empty one.
QUrl loadableUrl(const std::optional<QString> &address);
// Hands `done` the picture (null when it could not be had) on the main thread while `context`
// lives: at once when it is known, else once its one fetch ends.
void load(const QUrl &url, QObject *context, std::function<void(const QPixmap &)> done);
// The same for pictures that need more than a plain GET: `fetch` runs once per `key`.
using Fetch = std::function<QFuture<HttpResult<HttpResponse>>()>;
void loadWith(const QString &key, const Fetch &fetch, QObject *context, std::function<void(const QPixmap &)> done);
// Paints the picture into `rect` scaled to fill, cropped and clipped to a circle.
void paintRound(QPainter &painter, const QRectF &rect, const QPixmap &picture);
} // namespace AvatarImages

// A user's round picture of a fixed size: a circle of the placeholder colour while it loads,
// when it fails, and for a user without a usable address.
class UserAvatar : public QWidget
{
public:
    UserAvatar(const std::optional<GitHubUser> &user, int size, const QColor &placeholder, QWidget *parent = nullptr);
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_placeholder;
    QPixmap m_picture;
};

} // namespace corvane

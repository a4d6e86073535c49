/*
 * Lets web views show images stored under private GitHub attachment prefixes.
 * rewritingPrivateImageSources turns matching double-quoted src attributes into addresses on the
 * app's image scheme, carrying the original address percent-encoded in the u query item. When a
 * view requests such an address, requestStarted checks it against the same prefixes, fetches it
 * off the GUI thread with the GitHub token, and replies with the body and content type.
 * installShared registers one handler for the whole application.
 */
#include "Views/PullRequests/GitHubImageSchemeHandler.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/HttpClient.h"
#include "Platform/MainThread.h"
#include "Platform/Widgets/WebView.h"
#include "Services/GitHubAuth.h"
#include "Services/GitHubService.h"

namespace corvane {

namespace {

// Sixty seconds per image request.
constexpr int kImageTimeoutMs = 60000;

QString withSlash(const QUrl &url)
{
    QString text = url.toString(QUrl::FullyEncoded);
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    return text;
}

// Letters, marks and digits stay; every other character becomes %XX per UTF-8 byte.
QString encodeAddress(const QString &address)
{
    // For example, "a/b c" becomes "a%2Fb%20c" and "é" is kept. Quotes, '&' and '=' are always
    // encoded, so the value cannot end the src attribute or split the query.
    QString out;
    for (const char32_t cp : address.toUcs4()) {
        const QString one = QString::fromUcs4(&cp, 1);
        if (QChar::isLetterOrNumber(cp) || QChar::isMark(cp)) {
            out += one;
            continue;
        }
        for (const char byte : one.toUtf8())
            out += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

} // namespace

void GitHubImageSchemeHandler::installShared()
{
    // Only the first call creates and registers a handler. Its parent is the application object,
    // so it lives until the application is destroyed.
    static GitHubImageSchemeHandler *handler = nullptr;
    if (handler)
        return;
    handler = new GitHubImageSchemeHandler(QCoreApplication::instance());
    WebView::installSchemeHandler(WebView::kImageScheme, handler);
}

QStringList GitHubImageSchemeHandler::privateImagePrefixes()
{
    return {withSlash(GitHubService::webBaseUrl()) + QStringLiteral("user-attachments/"),
            withSlash(GitHubService::privateImageBaseUrl())};
}

QString GitHubImageSchemeHandler::rewritingPrivateImageSources(const QString &html, const QStringList &prefixes)
{
    QStringList alternatives;
    for (const QString &prefix : prefixes)
        alternatives.append(QRegularExpression::escape(prefix));
    // With no prefixes there is nothing to match, and the HTML comes back unchanged.
    if (alternatives.isEmpty())
        return html;
    // Matches only double-quoted src values that start with a prefix and have at least one more
    // character; single-quoted and other sources stay as they are.
    const QRegularExpression pattern(QStringLiteral("src=\"((?:%1)[^\"]+)\"").arg(alternatives.join(QLatin1Char('|'))));
    if (!pattern.isValid())
        return html;
    QString out;
    out.reserve(html.size());
    qsizetype last = 0;
    auto it = pattern.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Text between matches is copied through unchanged.
        out += QStringView(html).mid(last, match.capturedStart() - last);
        out += QStringLiteral("src=\"") + QLatin1String(WebView::kImageScheme) + QStringLiteral("://image?u=") +
               encodeAddress(match.captured(1)) + QLatin1Char('"');
        last = match.capturedEnd();
    }
    out += QStringView(html).mid(last);
    return out;
}

std::optional<QUrl> GitHubImageSchemeHandler::allowedImageAddress(const QUrl &schemeUrl, const QStringList &prefixes)
{
    const QUrlQuery query(schemeUrl);
    if (!query.hasQueryItem(QStringLiteral("u")))
        return std::nullopt;
    // FullyDecoded reverses the %XX encoding that encodeAddress applied.
    const QString value = query.queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded);
    const QUrl address(value, QUrl::StrictMode);
    // Empty, malformed, hostless and user-info-carrying addresses are all refused.
    if (value.isEmpty() || !address.isValid() || address.host().isEmpty() || !address.userInfo().isEmpty())
        return std::nullopt;
    // Compared after normalising, so "/user-attachments/../x" cannot slip out of the prefix.
    const QString normal = address.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
    for (const QString &prefix : prefixes) {
        const QUrl base(prefix);
        if (address.scheme() == base.scheme() && address.host() == base.host() && address.port() == base.port() &&
            normal.startsWith(prefix) && normal.size() > prefix.size())
            return address.adjusted(QUrl::NormalizePathSegments);
    }
    return std::nullopt;
}

QFuture<HttpResult<HttpResponse>> GitHubImageSchemeHandler::fetchPrivateImage(const QUrl &address)
{
    // The keychain answers over D-Bus: never on this thread.
    // The same sign-in as the API calls: the stored token, else the gh tool's.
    return QtConcurrent::run(GitHubService::workPool(), [] { return GitHubAuth::credential().token; })
        .then(GitHubService::workPool(),
              [address](const QString &token) {
                  // The image's own origin is the credential origin: a hop elsewhere drops it.
                  HttpClient client(address);
                  client.setHeader("Accept", "image/*");
                  client.setHeader("User-Agent", "Corvane-Lite");
                  client.setTimeoutMs(kImageTimeoutMs);
                  // Without a token the request goes out with no Authorization header.
                  if (!token.isEmpty())
                      client.setCredential("Authorization", "Bearer " + token.toUtf8());
                  return client.send("GET", address.toString(QUrl::FullyEncoded));
              })
        .unwrap();
}

void GitHubImageSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    // Addresses are checked against the current prefixes on every request; a refused one fails
    // with no network access.
    const auto address = allowedImageAddress(job->requestUrl(), privateImagePrefixes());
    if (!address) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The view may drop the job before the fetch finishes; the QPointer becomes null when that
    // happens.
    QPointer<QWebEngineUrlRequestJob> guard(job);
    fetchPrivateImage(*address).then(MainThread::anchor(), [guard](const HttpResult<HttpResponse> &result) {
        // A job the view dropped meanwhile is gone: nothing to answer.
        if (!guard)
            return;
        if (!result) {
            guard->fail(QWebEngineUrlRequestJob::RequestFailed);
            return;
        }
        // A response with no Content-Type is served as generic binary data.
        QByteArray type = result->header("Content-Type");
        if (type.isEmpty())
            type = "application/octet-stream";
        // The buffer's parent is the job, so it is freed along with the job; it is opened
        // read-only before reply reads from it.
        auto *buffer = new QBuffer(guard);
        buffer->setData(result->body);
        buffer->open(QIODevice::ReadOnly);
        guard->reply(type, buffer);
    });
}

} // namespace corvane

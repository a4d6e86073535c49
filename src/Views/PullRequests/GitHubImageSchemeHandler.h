#pragma once

#include <optional>

#include <QFuture>
#include <QStringList>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include "Platform/HttpClient.h"

namespace corvane {

// Serves "cvghimage://image?u=<address>" to the web views: private images of the hosted-Git
// service, downloaded with the stored token. Only addresses under the two private-image
// prefixes are fetched (the token goes to nothing else); the shared HTTP client drops the
// token on a redirect to another host and refuses one from https to http. A Qt job takes a
// body or a failure only: a 2xx answer goes back with its content type, anything else fails.
class GitHubImageSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    // Installs the one handler on the web views' profile (once; later calls do nothing).
    static void installShared();

    // The two private-image prefixes: the site's "user-attachments/" and the private image host.
    static QStringList privateImagePrefixes();
    // Points every src="…" under a private-image prefix at the scheme, the address fully
    // percent-encoded; other sources, single-quoted or upper-case attributes stay as they are.
    static QString rewritingPrivateImageSources(const QString &html, const QStringList &prefixes);
    static QString rewritingPrivateImageSources(const QString &html)
    {
        return rewritingPrivateImageSources(html, privateImagePrefixes());
    }
    // The image address a scheme request names, when it is one the token may go to.
    static std::optional<QUrl> allowedImageAddress(const QUrl &schemeUrl, const QStringList &prefixes);
    // Downloads an address allowedImageAddress gave, with the signed-in account's token (the
    // future finishes on a worker thread).
    static QFuture<HttpResult<HttpResponse>> fetchPrivateImage(const QUrl &address);

    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override;
};

} // namespace corvane

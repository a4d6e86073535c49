#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace corvane::test {

// Stands in for the desktop's handlers of some schemes (by default the browser) while it lives:
// records every address of them the app asks the desktop to open.
class RecordingBrowser : public QObject
{
    Q_OBJECT
public:
    explicit RecordingBrowser(const QStringList &schemes = {QStringLiteral("https"), QStringLiteral("http")})
        : m_schemes(schemes)
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~RecordingBrowser() override
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }

private:
    QStringList m_schemes;
};

} // namespace corvane::test

#pragma once

#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QTextBrowser>

#include "Models/AppTheme.h"

namespace corvane {

// A comment of a pull request drawn natively from its rendered markdown, as tall as its
// content: a long conversation holds many of them, and a web page each would cost seconds.
// The HTML is the description's (active elements dropped, private images pointed at the image
// scheme); images come through the shared picture loader, the private ones with the token and
// only from the private-image prefixes. Links are announced and only web and mail addresses
// reach the desktop; wheel turns scroll the enclosing column.
class SelfSizingMarkdownView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit SelfSizingMarkdownView(QWidget *parent = nullptr);

    // Renders again only when the text or the theme's identifier differs from the last time.
    void setMarkdown(const QString &markdown, const AppTheme &theme);
    QString markdown() const { return m_lastMarkdown; }
    int contentHeight() const { return m_contentHeight; }
    // The body as the document takes it: sanitised, private images rewritten, task boxes as marks.
    static QString bodyHtml(const QString &markdown);
    // Images shown at their own size (or narrowed to the width), for tests.
    int loadedImageCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Any link the user activated, resolved against the site, whatever its scheme.
    void linkClicked(const QUrl &url);
    void contentHeightChanged(int height);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void fitHeight();
    void fitImages();
    void imageArrived(const QString &key, const QPixmap &picture);
    QString keyFor(const QUrl &name) const;

    QString m_lastMarkdown;
    QString m_lastThemeId;
    bool m_rendered = false;
    int m_contentHeight = 0;
    int m_fittedWidth = -1;
    // Pictures by resolved address; a null one failed or was refused.
    QHash<QString, QPixmap> m_images;
    QSet<QString> m_requested;
};

} // namespace corvane

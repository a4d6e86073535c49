#pragma once

#include <QTextBrowser>
#include <QUrl>

#include "Models/AppTheme.h"

namespace corvane {

// Rendered markdown, read-only, in the theme's colours and the standard style sheet. Links:
// note links and local markdown files are announced, anchors scroll, http(s) and mailto open on
// the desktop, anything else is refused. The owner keeps the scroll position: it is restored
// from setScrollFraction and reported on every scroll.
class MarkdownPreviewView : public QTextBrowser
{
    Q_OBJECT
public:
    MarkdownPreviewView(const QString &markdown, const AppTheme &theme, double zoom = 1.0,
                        QWidget *parent = nullptr);

    QString markdownText() const { return m_markdown; }
    // Replaces the text, keeping the scroll position.
    void setMarkdownText(const QString &markdown);
    void setTheme(const AppTheme &theme);
    double scrollFraction() const;
    void setScrollFraction(double fraction);

    // What a click on the link does; public for tests.
    void followLink(const QUrl &url);

Q_SIGNALS:
    void scrollFractionChanged(double fraction);
    // A "corvane://note/…" link: the note's name, path joined by "/", "-" read as a space.
    void navigateToNote(const QString &name);
    void openMarkdownFile(const QUrl &url);
    void linkRefused(const QUrl &url);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();

    QString m_markdown;
    CSSColors m_colors;
    double m_pendingFraction = 0;
    bool m_restoring = false;
};

} // namespace corvane

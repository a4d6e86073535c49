#pragma once

#include <QTextBrowser>

#include "Models/AppTheme.h"

namespace corvane {

// Rendered markdown, read-only, in the theme's colours. Links are shown, never followed.
// The owner keeps the scroll position: it is restored from setScrollFraction and reported on
// every scroll.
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

Q_SIGNALS:
    void scrollFractionChanged(double fraction);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_markdown;
    double m_pendingFraction = 0;
    bool m_restoring = false;
};

} // namespace corvane

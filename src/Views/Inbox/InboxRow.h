#pragma once

#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include "Models/AppTheme.h"

namespace corvane {

// The small dot on an unread inbox row: a filled circle at rest, a larger check mark under the
// pointer; a click marks the row read and is not a click on the row.
class MarkReadDot : public QAbstractButton
{
    Q_OBJECT
public:
    MarkReadDot(const QColor &color, QWidget *parent = nullptr);
    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QColor m_color;
    bool m_hovering = false;
};

// One row of the inbox: an icon, a title of at most two lines, a detail line and, while
// unread, the mark-read dot; a click anywhere else on the row activates it.
class InboxRow : public QWidget
{
    Q_OBJECT
public:
    struct Content
    {
        QString icon; // symbol name
        QString title;
        QString detail;
        std::optional<QString> time; // shown after the detail, fainter
        bool unread = false;
    };

    InboxRow(const Content &content, const AppTheme &theme, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    // The dot while the row is unread.
    MarkReadDot *dot() const { return m_dot; }
    bool isHovered() const { return m_hovered; }

Q_SIGNALS:
    void activated();
    void markReadRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AppTheme m_theme;
    QString m_title;
    MarkReadDot *m_dot = nullptr;
    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace corvane

#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QSet>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Views/Git/BranchTree.h"

class QVBoxLayout;
class QPushButton;

namespace corvane {

// The eight colours authors are told apart by, on every screen that shows them.
const QList<QColor> &authorPalette();
// A stable colour per author name: its UTF-8 byte sum picks the palette entry.
QColor colorForAuthor(const QString &name);

// A round avatar: the initial of the e-mail address on a circle tinted with the author colour.
class AuthorAvatar : public QWidget
{
    Q_OBJECT
public:
    AuthorAvatar(const QString &email, const QColor &authorColor, int size, QWidget *parent = nullptr);
    QString initial() const { return m_initial; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_initial;
    QColor m_color;
    int m_size;
};

// A small popup listing authors to filter by: a click toggles one, "Clear" empties the choice.
// It stays open while the choice changes.
class AuthorFilterPopover : public QFrame
{
    Q_OBJECT
public:
    AuthorFilterPopover(const QList<BranchAuthor> &authors, const QSet<QString> &selected, const AppTheme &theme,
                        QWidget *parent = nullptr);

    QSet<QString> selected() const { return m_selected; }
    QPushButton *clearButton() const { return m_clear; }
    QList<QPushButton *> rows() const { return m_rows; }

Q_SIGNALS:
    void selectionChanged(const QSet<QString> &selected);
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void toggle(const QString &name);
    void refresh();

    QList<BranchAuthor> m_authors;
    QSet<QString> m_selected;
    AppTheme m_theme;
    QPushButton *m_clear = nullptr;
    QList<QPushButton *> m_rows;
};

} // namespace corvane

#pragma once

#include <functional>
#include <initializer_list>

#include <QColor>
#include <QList>
#include <QObject>
#include <QScrollArea>
#include <QString>
#include <QUuid>

#include "Views/Components/FlatButton.h"

class QHBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace corvane {

struct AppTheme;
class ElidedLabel;

// Small pieces shared by the shell terminals' headers, tab bars and chips.
namespace TerminalChrome {

// Calls `onPress` for every mouse press on the widgets it watches, without
// taking the click from them (a click in a terminal still reaches it).
class PressWatcher : public QObject
{
    Q_OBJECT
public:
    PressWatcher(std::function<void()> onPress, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_onPress;
};

// A transparent row of chips that scrolls sideways without scroll bars and
// is as high as its chips.
class ChipStrip : public QScrollArea
{
    Q_OBJECT
public:
    struct Chip
    {
        QWidget *widget = nullptr;
        QHBoxLayout *row = nullptr;
        ElidedLabel *title = nullptr;
        QObject *pressWatcher = nullptr; // install on further parts of the chip
    };

    explicit ChipStrip(QWidget *parent);
    // Chips go before the final stretch.
    QHBoxLayout *chipsLayout() const { return m_layout; }

    // Drops every chip (hidden at once, deleted later: a chip's own button may
    // be what asked for this).
    void clear();
    // Appends a chip: its title at most 120 points wide, tinted with the accent
    // while active; a press anywhere on it calls onPress.
    Chip addChip(const QString &objectName, const QString &title, bool active, const AppTheme &theme,
                 double zoom, std::function<void()> onPress);
    // The chip's close button, after its title.
    QToolButton *addCloseButton(const Chip &chip, const QString &toolTip, const QString &objectName,
                                const AppTheme &theme, double zoom);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHBoxLayout *m_layout;
};

// A bare button: no bezel, no focus, a pointing-hand cursor; its looks (FlatButton::setLook) are the
// caller's.
FlatButton *plainIconButton(const QString &toolTip, const QString &objectName, QWidget *parent);
// A plain icon button (no bezel) that brightens on hover.
FlatButton *iconButton(const QString &symbol, const QString &toolTip, const QString &objectName,
                       QWidget *parent);

// One button of a header row.
struct HeaderAction
{
    const char *symbol;
    QString toolTip;
    const char *objectName;
    std::function<void()> run;
};
// Appends the actions' icon buttons to `row`, in order; returns them.
QList<QToolButton *> addHeaderButtons(QHBoxLayout *row, QWidget *parent, QObject *context,
                                      std::initializer_list<HeaderAction> actions);
// Re-applies the symbol's colour and size (points × zoom).
void styleIconButton(QToolButton *button, const QString &symbol, double points, const QColor &color,
                     double zoom);
// A symbol drawn as a label.
void styleSymbolLabel(QLabel *label, const QString &symbol, double points, const QColor &color, double zoom);

// The secondary foreground of the theme.
QColor secondary(const AppTheme &theme);
QColor primary(const AppTheme &theme);
// Style sheet of a filled rectangle (chips, bars); radius in points.
QString fill(const QColor &color, double radius = 0);
// The repository badge: the folder name of `repo` on a capsule of the theme's
// badge background, shown while new shells start there (never without a repo).
void styleRepoBadge(QLabel *badge, const QString &repo, const AppTheme &theme, double zoom);
// The material under a terminal panel: the window's surface, slightly translucent.
QColor panelMaterial(const AppTheme &theme);
// Names a shell's container: a new one after each restart of the shell.
QString containerIdentity(const QUuid &id, int restartToken);

} // namespace TerminalChrome
} // namespace corvane

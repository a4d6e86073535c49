/*
 * Small factory functions that create the labels, capsules and divider lines used for rows and
 * headers. Each one creates a new widget owned by the given parent. The labels and capsules ignore
 * the mouse, so clicks reach the row that contains them. capsule is built from icon and text, and
 * themedDivider is built from divider with a theme binding added.
 */
#include "Views/Git/BranchBadges.h"

#include <QHBoxLayout>
#include <QLabel>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Git/GitColors.h"

namespace corvane::BranchBadges {

QLabel *icon(const QString &symbol, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    QIcon image = SymbolIcon::icon(symbol, color);
    // If the symbol table has no entry, the "square" symbol takes its place, so the label never
    // shows an empty pixmap.
    if (image.isNull())
        image = SymbolIcon::icon(QStringLiteral("square"), color);
    label->setPixmap(image.pixmap(size, size));
    label->setFixedSize(size, size);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QLabel *text(const QString &value, double points, int weight, const QColor &color, QWidget *parent, bool monospaced)
{
    auto *label = new QLabel(value, parent);
    // The weight arrives as an int and is cast back to CVDesignTokens::Weight. Callers pass
    // int(Weight::…).
    label->setFont(CVDesignTokens::zoomedFont(points, static_cast<CVDesignTokens::Weight>(weight), monospaced));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The object name scopes the style-sheet rule with a "#name" selector, so the background and
// rounding apply to the frame and do not cascade into its child labels.
QWidget *capsule(const QString &symbol, const QString &value, const QColor &color, double fillOpacity,
                 const QString &objectName, QWidget *parent)
{
    auto *frame = new QWidget(parent);
    frame->setObjectName(objectName);
    frame->setAccessibleName(value);
    // A plain QWidget paints its style-sheet background only when this attribute is set.
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                             .arg(objectName, GitColors::cssColor(GitColors::withOpacity(color, fillOpacity))));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(3);
    if (!symbol.isEmpty())
        row->addWidget(icon(symbol, color, 9, frame));
    row->addWidget(text(value, 10, int(CVDesignTokens::Weight::semibold), color, frame, true));
    return frame;
}

QWidget *divider(const QColor &color, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    // Without this attribute the one-pixel line would not paint its background colour.
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(GitColors::cssColor(color)));
    return line;
}

QWidget *themedDivider(const AppTheme &theme, QWidget *parent)
{
    QWidget *line = divider(theme.borderSubtle(), parent);
    // Each time the binding fires, the line's colour is rebuilt from the theme passed to the
    // callback rather than from the theme captured at creation.
    ThemeHooks::bind(line, theme, [line](const AppTheme &t) {
        line->setStyleSheet(QStringLiteral("background: %1;").arg(GitColors::cssColor(t.borderSubtle())));
    });
    return line;
}

} // namespace corvane::BranchBadges

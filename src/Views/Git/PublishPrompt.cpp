/*
 * A push button drawn as a card: an upward arrow symbol, a title and a note stacked in a centred
 * column over a faint accent tint that deepens on hover. The style sheet is rebuilt from the
 * theme's accent inside a ThemeHooks binding. The labels let mouse events pass through, so a press
 * anywhere on the card acts on the button itself.
 */
#include "Views/Git/PublishPrompt.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/GitScreenParts.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;
namespace Parts = GitScreenParts;

} // namespace

PublishPrompt::PublishPrompt(const AppTheme &theme, QWidget *parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("publishPrompt"));
    setAccessibleName(QStringLiteral("Publish to GitHub"));
    setCursor(Qt::PointingHandCursor);
    ThemeHooks::bind(this, theme, [this](const AppTheme &t) {
        const QColor accent = t.accentColor.color();
        // The object-name selector keeps these rules to this button; the accent is used at 4% for
        // the fill, 15% for the border and 8% on hover.
        setStyleSheet(QStringLiteral("#publishPrompt { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                     " #publishPrompt:hover { background: %3; }")
                          .arg(GitColors::cssColor(GitColors::withOpacity(accent, 0.04)),
                               GitColors::cssColor(GitColors::withOpacity(accent, 0.15)),
                               GitColors::cssColor(GitColors::withOpacity(accent, 0.08))));
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 20, 8, 20);
    column->setSpacing(8);
    column->addWidget(Parts::themedSymbolLabel(QStringLiteral("arrow.up.circle"), theme,
                                               [](const AppTheme &t) { return GitColors::withOpacity(Parts::accent(t), 0.6); },
                                               24, this),
                      0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("Publish to GitHub"), this);
    title->setFont(CVDesignTokens::zoomedFont(12, W::medium));
    Parts::themeTextColor(title, theme, Parts::accent);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *note = new QLabel(QStringLiteral("This repository is local only"), this);
    note->setFont(CVDesignTokens::zoomedFont(10, W::regular));
    Parts::themeTextColor(note, theme, Parts::secondaryText);
    column->addWidget(note, 0, Qt::AlignHCenter);
    // Every QLabel below the button at this point lets mouse events through, so presses and hover
    // over the text reach the button and the whole card reacts as one.
    for (QLabel *label : findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize PublishPrompt::sizeHint() const
{
    // A QPushButton's own hint is sized from its text and icon, and this button has neither, so
    // the column layout's hint is used to make the card fit its margins and three rows.
    return layout()->sizeHint();
}

} // namespace corvane

/*
 * Shows a two-button switch that holds no mode of its own and is bound to the stored diff view
 * mode preference. Clicking a button only writes that mode's raw value to UserDefaults. The widget
 * listens for changes to that key, then refreshes both buttons' checked state, icon colour and
 * style, and emits modeChanged with the resolved mode. current passes the stored string and the
 * screen orientation to DiffViewMode::resolve. A first refresh at the end of construction makes
 * the buttons match the preference before any change.
 */
#include "Views/Git/DiffViewModeToggle.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "Models/DisplayOrientation.h"
#include "Platform/UserDefaults.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Git/GitColors.h"

namespace corvane {

DiffViewModeToggle::DiffViewModeToggle(const QColor &accent, QWidget *parent) : QWidget(parent), m_accent(accent)
{
    setObjectName(QStringLiteral("diffViewModeToggle"));
    setAccessibleName(QStringLiteral("Diff layout"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    // A plain QWidget subclass needs this attribute to paint the stylesheet's background and
    // rounded corners.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#diffViewModeToggle { background: %1; border-radius: 7px; }")
                      .arg(GitColors::cssColor(GitColors::withOpacity(palette().color(QPalette::WindowText), 0.06))));
    // Captures the layout by reference; the lambda is only called within this constructor.
    const auto segment = [&](DiffViewMode mode, const QString &name, const QString &help) {
        auto *button = new QToolButton(this);
        button->setObjectName(mode == DiffViewMode::unified ? QStringLiteral("diffModeUnified")
                                                            : QStringLiteral("diffModeSplit"));
        button->setAccessibleName(help);
        button->setToolTip(help);
        // The icon name rides on the button as a dynamic property, so refresh can redraw the icon
        // in the colour of each state.
        button->setProperty("iconName", name);
        button->setFixedSize(28, 20);
        button->setIconSize(QSize(13, 13));
        button->setAutoRaise(true);
        // Checkable so that the state set by refresh shows; a click itself only writes the
        // preference.
        button->setCheckable(true);
        connect(button, &QToolButton::clicked, this, [mode] {
            // Written even when already chosen; the preference's readers follow.
            UserDefaults::standard().setValue(kDiffViewModeKey, mode.rawValue());
        });
        row->addWidget(button);
        return button;
    };
    m_unified = segment(DiffViewMode::unified, QStringLiteral("icon_over_under"), QStringLiteral("Unified"));
    m_split = segment(DiffViewMode::split, QStringLiteral("icon_side_by_side"), QStringLiteral("Split"));
    // Any writer of the key, such as another toggle's button, triggers this refresh, so every
    // toggle stays in step.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == kDiffViewModeKey) {
            refresh();
            Q_EMIT modeChanged(current());
        }
    });
    refresh();
}

DiffViewMode DiffViewModeToggle::current()
{
    return DiffViewMode::resolve(UserDefaults::standard().string(kDiffViewModeKey), DisplayOrientation::isPortrait());
}

void DiffViewModeToggle::refresh()
{
    const DiffViewMode mode = current();
    const QColor secondary = GitColors::withOpacity(palette().color(QPalette::WindowText), 0.6);
    for (QToolButton *button : {m_unified, m_split}) {
        // Comparing two booleans: the unified button is selected when the mode is unified, and the
        // split button when it is not.
        const bool selected = (button == m_unified) == (mode == DiffViewMode::unified);
        button->setChecked(selected);
        // A selected segment gets a white icon on the accent colour; the other gets the secondary
        // colour with only a hover tint.
        button->setIcon(SymbolIcon::icon(button->property("iconName").toString(), selected ? Qt::white : secondary));
        button->setStyleSheet(selected ? QStringLiteral("QToolButton { background: %1; border: none; border-radius: 5px; }")
                                             .arg(m_accent.name())
                                       : QStringLiteral("QToolButton { background: transparent; border: none; }"
                                                        " QToolButton:hover { background: %1; border-radius: 5px; }")
                                             .arg(GitColors::cssColor(GitColors::withOpacity(secondary, 0.15))));
    }
}

} // namespace corvane

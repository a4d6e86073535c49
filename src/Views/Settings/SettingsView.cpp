/*
 * Builds the settings content: a centred bar of checkable tab buttons over a stacked widget that
 * holds one pane per tab. Panes come from factories in a process-wide registry, read once per view
 * in the constructor. Clicking a tab only stores its value under tabKey, and followTab, run at
 * construction and on each valueChanged for that key, shows the matching pane and checks the
 * matching button. The palette follows themeKey through applyTheme, and each TabButton recolours
 * its icon on PaletteChange.
 */
#include "Views/Settings/SettingsView.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/UserDefaults.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"

namespace corvane {

namespace {

QHash<QString, SettingsView::PaneFactory> &factories()
{
    // A function-local static is shared by every SettingsView. It is read only in the constructor,
    // so registering or unregistering a pane afterwards leaves existing views as they are.
    static QHash<QString, SettingsView::PaneFactory> registered;
    return registered;
}

// What a tab without a pane shows: its title, nothing that pretends to work.
QWidget *titleOnly(const QString &title, QWidget *parent)
{
    auto *label = new QLabel(title, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(CVDesignTokens::systemFont(15, CVDesignTokens::Weight::semibold));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Icon over title; the icon is drawn in the button's text colour, checked in the accent.
class TabButton : public QToolButton
{
public:
    TabButton(const SettingsView::Tab &tab, QWidget *parent) : QToolButton(parent), m_icon(tab.icon)
    {
        setObjectName(QStringLiteral("settingsTab.") + tab.value);
        setAccessibleName(tab.title);
        setText(tab.title);
        setCheckable(true);
        setAutoRaise(true);
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setIconSize(QSize(22, 22));
        setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular));
        setMinimumWidth(62);
        setCursor(Qt::PointingHandCursor);
        // Toggling recolours at once, and the later call covers the initial state before the first
        // toggle.
        connect(this, &QToolButton::toggled, this, [this] { recolour(); });
        recolour();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QToolButton::changeEvent(event);
        // The base handler runs first so palette() already holds the new colours when the icon is
        // redrawn.
        if (event->type() == QEvent::PaletteChange)
            recolour();
    }

private:
    void recolour()
    {
        // The icon is re-rendered in the current colour rather than tinted, so each state change
        // or palette change builds a fresh icon.
        const QColor colour = isChecked() ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
        setIcon(SymbolIcon::icon(m_icon, colour));
    }

    QString m_icon;
};

} // namespace

const QList<SettingsView::Tab> &SettingsView::tabs()
{
    // This order sets the bar's order and the stack's order, and the first entry is what followTab
    // shows when the stored tab names none of these.
    static const QList<Tab> all{
        {QStringLiteral("general"), QStringLiteral("General"), QStringLiteral("gear")},
        {QStringLiteral("appearance"), QStringLiteral("Appearance"), QStringLiteral("paintbrush")},
        {QStringLiteral("ai"), QStringLiteral("AI"), QStringLiteral("sparkles")},
        {QStringLiteral("github"), QStringLiteral("GitHub"), QStringLiteral("github")},
        {QStringLiteral("notifications"), QStringLiteral("Notifications"), QStringLiteral("bell")},
        {QStringLiteral("permissions"), QStringLiteral("Permissions"), QStringLiteral("shield.checkered")},
        {QStringLiteral("keyboard"), QStringLiteral("Keyboard"), QStringLiteral("keyboard")},
    };
    return all;
}

void SettingsView::registerPane(const QString &value, PaneFactory factory)
{
    // insert replaces any earlier factory under the same value.
    factories().insert(value, std::move(factory));
}

void SettingsView::unregisterPane(const QString &value)
{
    factories().remove(value);
}

AppTheme SettingsView::theme()
{
    // An unset theme key falls back to the name "nord" before AppTheme::find resolves it.
    return AppTheme::find(UserDefaults::standard().stringValue(themeKey, QStringLiteral("nord")));
}

SettingsView::SettingsView(AppState &appState, KeybindingStore &keybindings, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_keybindings(keybindings)
{
    setObjectName(QStringLiteral("settingsView"));
    setAccessibleName(QStringLiteral("Settings"));
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 8, 0);
    bar->setSpacing(2);
    // Stretches on both ends of the bar keep the buttons centred.
    bar->addStretch(1);
    m_buttons = new QButtonGroup(this);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("settingsPanes"));
    for (const Tab &tab : tabs()) {
        auto *button = new TabButton(tab, this);
        m_buttons->addButton(button);
        bar->addWidget(button);
        // A tab with no registered factory yields an empty std::function, which is false, so it
        // gets the title-only placeholder.
        const PaneFactory factory = factories().value(tab.value);
        // Every pane is parented to the stack, so panes live and die with this view.
        QWidget *pane = factory ? factory(m_stack) : titleOnly(tab.title, m_stack);
        m_panes.insert(tab.value, pane);
        m_stack->addWidget(pane);
        // Clicking only stores the value; the stack and the checked button change in followTab
        // through the valueChanged handler below, the same way a change from elsewhere is handled.
        connect(button, &QToolButton::clicked, this,
                [value = tab.value] { UserDefaults::standard().setValue(tabKey, value); });
    }
    bar->addStretch(1);
    column->addLayout(bar);
    column->addWidget(ThemeStyle::divider(this));
    column->addWidget(m_stack, 1);

    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == tabKey)
            followTab();
        else if (key == themeKey)
            applyTheme();
    });
    // The theme is applied before followTab so the buttons get their colours before any check
    // state changes.
    applyTheme();
    followTab();
}

QString SettingsView::selectedTab() const
{
    // An unset key reads as "general". Any stored value without a pane, such as "integrations",
    // returns empty.
    const QString stored = UserDefaults::standard().stringValue(tabKey, QStringLiteral("general"));
    return m_panes.contains(stored) ? stored : QString();
}

QWidget *SettingsView::visiblePane() const
{
    return m_stack->currentWidget();
}

QAbstractButton *SettingsView::tabButton(const QString &value) const
{
    // The lookup is by the object name each TabButton sets, so an empty value finds no button.
    return findChild<QAbstractButton *>(QStringLiteral("settingsTab.") + value);
}

void SettingsView::followTab()
{
    const QString value = selectedTab();
    // A value naming no tab (another view's "integrations") shows General, marks no tab and
    // stays stored as it is.
    m_stack->setCurrentWidget(m_panes.value(value.isEmpty() ? tabs().first().value : value));
    // An exclusive group will not let the last checked button be unchecked, so exclusivity is
    // dropped while states are set. Example: a stored "integrations" makes value empty, General is
    // shown, and every button ends unchecked.
    m_buttons->setExclusive(false);
    for (QAbstractButton *button : m_buttons->buttons())
        button->setChecked(button == tabButton(value));
    m_buttons->setExclusive(true);
}

void SettingsView::applyTheme()
{
    // setPalette on the view passes the palette down to children, which reach each TabButton as a
    // PaletteChange.
    setPalette(ThemeStyle::palette(theme()));
}

} // namespace corvane

/*
 * Builds the window's fixed toolbar. An expanding spacer pushes three text-and-icon buttons to its
 * end, and each button's click posts a notification through AppNotifications instead of acting
 * directly. addButton records every button with its icon name in m_icons. The buttons get their
 * icons only when setTheme is called, which also recolours their text, so setTheme must run at
 * least once.
 */
#include "Views/MainToolbar.h"

#include <QToolButton>

#include "Platform/AppNotifications.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

MainToolbar::MainToolbar(QWidget *parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("mainToolbar"));
    setWindowTitle(QStringLiteral("Toolbar"));
    setMovable(false);
    setFloatable(false);
    // Hiding the toggle action and blocking the context menu leaves the user no built-in way to
    // hide the toolbar.
    toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setIconSize(QSize(13, 13));

    auto *spacer = new QWidget(this);
    // The expanding spacer takes all free width, so every button added after it sits at the
    // toolbar's end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);

    m_newChat = addButton(QStringLiteral("toolbarNewChat"), QStringLiteral("New chat"), QStringLiteral("plus.bubble"));
    m_newChat->setGraphicsEffect(new HoverBrighten(0.08, 1.0, m_newChat));
    connect(m_newChat, &QToolButton::clicked, this,
            [] { AppNotifications::instance().post(AppNotifications::newChatPane); });

    m_terminal = addButton(QStringLiteral("toolbarTerminal"), QStringLiteral("Terminal"), QStringLiteral("terminal"));
    m_terminal->setGraphicsEffect(new HoverBrighten(0.08, 1.0, m_terminal));
    connect(m_terminal, &QToolButton::clicked, this,
            [] { AppNotifications::instance().post(AppNotifications::toggleTerminal); });

    m_search = addButton(QStringLiteral("toolbarSearch"), QStringLiteral("Search"), QStringLiteral("magnifyingglass"));
    connect(m_search, &QToolButton::clicked, this,
            [] { AppNotifications::instance().post(AppNotifications::showCommandPalette); });
}

// Example: ("Search", "Ctrl+K") gives "Search (Ctrl+K)"; an empty chord gives "Search". addButton
// passes an empty chord, so every tooltip is just the title.
QString MainToolbar::toolbarHelp(const QString &title, const QString &chordGlyphs)
{
    return chordGlyphs.isEmpty() ? title : title + QStringLiteral(" (") + chordGlyphs + QLatin1Char(')');
}

QToolButton *MainToolbar::addButton(const QString &objectName, const QString &title, const QString &icon)
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setText(title);
    button->setAccessibleName(title);
    button->setToolTip(toolbarHelp(title, QString()));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(13, 13));
    button->setFont(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::regular));
    button->setCursor(Qt::PointingHandCursor);
    addWidget(button);
    // Only the icon name is stored because the icon is drawn in the theme's colour later, in
    // setTheme.
    m_icons.append({button, icon});
    return button;
}

void MainToolbar::setTheme(const AppTheme &theme)
{
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    // as_const keeps the range loop from detaching the implicitly shared list.
    for (const auto &[button, icon] : std::as_const(m_icons)) {
        button->setIcon(SymbolIcon::icon(icon, secondary));
        QPalette pal = button->palette();
        pal.setColor(QPalette::ButtonText, secondary);
        button->setPalette(pal);
    }
}

} // namespace corvane

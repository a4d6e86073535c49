/*
 * Shows the installed plug-ins as a read-only list grouped by marketplace, with a count and a
 * Refresh button in the header. showEvent and the Refresh button both call reload, which hands
 * InstalledPlugin::loadAll to ToolkitWork::run and passes the result to apply only if no newer
 * reload has started since. apply stores the list, updates the count, picks the empty page or the
 * scroll list, and rebuilds every group header and row widget from scratch. The static grouped
 * sets the group order and the plug-in order that apply lays out.
 */
#include "Views/MCP/PluginsView.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ViewModels/AppState.h"
#include "Platform/FileManager.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/MCP/MCPViewParts.h"
#include "Views/Toolkit/ToolkitWork.h"

namespace corvane {

namespace {

using MCPViewParts::text;

} // namespace

QList<std::pair<QString, QList<InstalledPlugin>>> PluginsView::grouped(const QList<InstalledPlugin> &plugins)
{
    // QMap keeps its keys sorted, so groups come out in plain string order. An empty marketplace
    // sorts before any non-empty one, which puts the group apply titles "Local" first.
    QMap<QString, QList<InstalledPlugin>> groups;
    // Appending in input order keeps each group's plug-ins in the order of the given list.
    for (const InstalledPlugin &plugin : plugins)
        groups[plugin.marketplace] << plugin;
    QList<std::pair<QString, QList<InstalledPlugin>>> list;
    // Example: plug-ins with marketplaces "b", "" and "a", in that order, give [("", …), ("a", …),
    // ("b", …)].
    for (auto it = groups.begin(); it != groups.end(); ++it)
        list.append(std::pair{it.key(), *it});
    return list;
}

PluginsView::PluginsView(AppState &appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("pluginsView"));
    setAccessibleName(QStringLiteral("Plugins"));
    const CVDesignTokens &t = CVDesignTokens::shared();
    const AppTheme &theme = appState.currentTheme();
    const QColor tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(this);
    ThemeStyle::setBarBackground(header);
    auto *bar = new QHBoxLayout(header);
    bar->setContentsMargins(t.px(12), t.px(8), t.px(12), t.px(8));
    bar->setSpacing(t.px(8));
    auto *icon = new QLabel(header);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("puzzlepiece.extension"), theme.accentColor.color())
                        .pixmap(t.px(12), t.px(12)));
    bar->addWidget(icon);
    bar->addWidget(text(QStringLiteral("Plugins"), 13, CVDesignTokens::Weight::medium, {}, header));
    // Starts at "0"; apply replaces it with the number of loaded plug-ins, counted across all
    // groups.
    m_count = text(QStringLiteral("0"), 11, CVDesignTokens::Weight::regular, tertiary, header);
    m_count->setObjectName(QStringLiteral("pluginsCount"));
    bar->addWidget(m_count);
    bar->addStretch(1);
    auto *refresh = new QToolButton(header);
    refresh->setObjectName(QStringLiteral("pluginsRefresh"));
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    refresh->setIcon(
        SymbolIcon::icon(QStringLiteral("arrow.clockwise"),
                         CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark)));
    connect(refresh, &QToolButton::clicked, this, &PluginsView::reload);
    bar->addWidget(refresh);
    column->addWidget(header);
    column->addWidget(ThemeStyle::divider(this));

    // The page order matters: apply shows index 0, the empty page, for no plug-ins and index 1,
    // the scroll list, otherwise.
    m_body = new QStackedWidget(this);
    auto *empty = new QWidget(m_body);
    empty->setObjectName(QStringLiteral("pluginsEmptyState"));
    QVBoxLayout *emptyColumn =
        MCPViewParts::emptyPage(empty, QStringLiteral("puzzlepiece.extension"), 32, 10, theme.mutedIcon());
    // Both tuples must have the same element types for the braced list to deduce, which is why the
    // point sizes are written as doubles.
    for (const auto &[line, points, style] :
         {std::tuple{QStringLiteral("No plugins installed"), 13.0, CVDesignTokens::TextStyle::secondary},
          std::tuple{QStringLiteral("Install plugins with /plugin in Claude Code."), 11.0,
                     CVDesignTokens::TextStyle::tertiary}}) {
        QLabel *label = text(line, points, CVDesignTokens::Weight::regular,
                             CVDesignTokens::textColor(style, theme.isDark), empty);
        label->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(label);
    }
    emptyColumn->addStretch(1);
    m_body->addWidget(empty);
    auto *scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("pluginsList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Letting the scroll area resize m_listBox keeps the rows as wide as the visible area, so
    // scrolling is only vertical.
    scroll->setWidgetResizable(true);
    // m_listBox is the parent of every header and row that apply creates, so deleting them in
    // apply removes them from the list.
    m_listBox = new QWidget(scroll);
    m_list = new QVBoxLayout(m_listBox);
    m_list->setContentsMargins(t.px(12), t.px(12), t.px(12), t.px(12));
    m_list->setSpacing(t.px(6));
    scroll->setWidget(m_listBox);
    m_body->addWidget(scroll);
    column->addWidget(m_body, 1);
}

void PluginsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loading on every show means plug-ins installed elsewhere appear when the view is opened
    // again, without pressing Refresh.
    reload();
}

void PluginsView::reload()
{
    // Each reload takes a new generation number. Example: two quick reloads take 1 and 2; if the
    // first load finishes last, its callback sees 1 != 2 and drops its result, so older data never
    // replaces newer data.
    const quint64 generation = ++m_generation;
    ToolkitWork::run(
        this, [] { return InstalledPlugin::loadAll(); },
        [this, generation](const QList<InstalledPlugin> &plugins) {
            if (generation == m_generation)
                apply(plugins);
        });
}

void PluginsView::apply(const QList<InstalledPlugin> &plugins)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    const AppTheme &theme = m_appState.currentTheme();
    const QColor accent = theme.accentColor.color();
    const QColor tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark);
    m_plugins = plugins;
    m_count->setText(QString::number(plugins.size()));
    // Index 0 is the empty page and index 1 the scroll list, matching the order the constructor
    // added them.
    m_body->setCurrentIndex(plugins.isEmpty() ? 0 : 1);
    // Taking items until none are left clears the previous rows, headers and the trailing stretch.
    // For the stretch item widget() is null, and deleting null does nothing.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto &[marketplace, items] : grouped(plugins)) {
        // Plug-ins with no marketplace are listed under "Local".
        const QString title = marketplace.isEmpty() ? QStringLiteral("Local") : marketplace;
        auto *head = new QWidget(m_listBox);
        head->setObjectName(QStringLiteral("pluginsGroup-") + title);
        head->setAccessibleName(title);
        auto *headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(0, t.px(6), 0, 0);
        headRow->setSpacing(t.px(5));
        auto *bag = new QLabel(head);
        bag->setPixmap(SymbolIcon::icon(QStringLiteral("bag"), tertiary).pixmap(t.px(9), t.px(9)));
        headRow->addWidget(bag);
        headRow->addWidget(text(title, 10, CVDesignTokens::Weight::semibold, tertiary, head));
        headRow->addStretch(1);
        m_list->addWidget(head);
        for (const InstalledPlugin &plugin : items) {
            auto *row = new MCPViewParts::HoverRow(m_listBox);
            row->setObjectName(QStringLiteral("pluginRow-") + plugin.id);
            row->setAccessibleName(plugin.name);
            row->setAutoFillBackground(true);
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(t.px(10), t.px(8), t.px(10), t.px(8));
            layout->setSpacing(t.px(10));
            auto *glyph = new QLabel(row);
            glyph->setPixmap(SymbolIcon::icon(QStringLiteral("puzzlepiece.extension.fill"), accent)
                                 .pixmap(t.px(13), t.px(13)));
            glyph->setFixedWidth(t.px(22));
            layout->addWidget(glyph);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(t.px(1));
            texts->addWidget(text(plugin.name, 13, CVDesignTokens::Weight::medium, {}, row));
            // Example: version "1.2.0" and scope "user" give "v1.2.0 · user".
            QLabel *subtitle =
                text(QStringLiteral("v") + plugin.version + QStringLiteral(" · ") + plugin.scope, 10,
                     CVDesignTokens::Weight::regular, tertiary, row);
            subtitle->setObjectName(QStringLiteral("pluginSubtitle"));
            texts->addWidget(subtitle);
            layout->addLayout(texts, 1);
            auto *reveal = new QToolButton(row);
            reveal->setObjectName(QStringLiteral("pluginReveal"));
            reveal->setAccessibleName(QStringLiteral("Show in File Manager"));
            reveal->setToolTip(QStringLiteral("Show in File Manager"));
            reveal->setAutoRaise(true);
            reveal->setIcon(SymbolIcon::icon(
                QStringLiteral("arrow.up.forward.square"),
                CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark)));
            // The reveal button stays hidden until the hover callback below shows it.
            reveal->hide();
            // The path is copied into the lambda because items belongs to the temporary list
            // returned by grouped, which is gone once the loop ends.
            const QString path = plugin.installPath;
            connect(reveal, &QToolButton::clicked, this, [path] {
                // A plug-in with an empty install path has a button that does nothing when
                // clicked.
                if (!path.isEmpty())
                    FileManager::showItem(path);
            });
            layout->addWidget(reveal);
            const QColor hoverFill = CVDesignTokens::withOpacity(accent, 0.08);
            const QColor restFill = theme.surfaceSecondary();
            // The row is given this callback as onHover. It shows or hides the reveal button and
            // swaps the row's Window colour between the accent tint and the resting surface.
            // autoFillBackground, set above, makes that colour paint.
            row->onHover = [row, reveal, hoverFill, restFill](bool on) {
                reveal->setVisible(on);
                QPalette p = row->palette();
                p.setColor(QPalette::Window, on ? hoverFill : restFill);
                row->setPalette(p);
            };
            // Calling it once with false gives each new row its resting colour and a hidden
            // button.
            row->onHover(false);
            m_list->addWidget(row);
        }
    }
    // The stretch keeps the rows packed at the top. The takeAt loop removes it again at the next
    // apply.
    m_list->addStretch(1);
    // Emitted only after all the widgets are rebuilt, so listeners see the finished list.
    Q_EMIT reloaded();
}

} // namespace corvane

/*
 * Builds a centred column with a header, a recent-repository list and two action buttons, and
 * turns every click into a call on one of the `Actions` callbacks. `setRecents` rebuilds the list
 * rows and shows the list only when there is something in it. `setTheme` and `setRecents` both end
 * in `restyle`, which rebuilds the one style sheet and re-tints every icon, so new rows and a new
 * theme always get current colours. `paintEvent` adds an accent glow along the bottom edge, and a
 * left press on the view's own background reports focus.
 */
#include "Views/TerminalRepoSelectView.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/TerminalChrome.h"

namespace corvane {

namespace {

constexpr int kColumnWidth = 360;

// Stores the symbol name as a dynamic property instead of setting an icon here; `restyle` reads it
// back and tints the icon for the current theme, so a button without the property gets no icon.
QPushButton *actionButton(const QString &symbol, const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("symbol", symbol);
    button->setFont(CVDesignTokens::systemFont(13, CVDesignTokens::Weight::medium));
    return button;
}

} // namespace

// Stretches above and below the column keep it vertically centred, and the 360 px width cap keeps
// it narrow on wide panes.
TerminalRepoSelectView::TerminalRepoSelectView(const AppTheme &theme, Actions actions, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("repoSelectView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    m_column = new QWidget(this);
    m_column->setMaximumWidth(kColumnWidth);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *header = new QVBoxLayout;
    header->setSpacing(6);
    auto *icon = new QLabel(m_column);
    icon->setObjectName(QStringLiteral("repoSelectIcon"));
    icon->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(tr("Select a repository"), m_column);
    title->setObjectName(QStringLiteral("repoSelectTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(CVDesignTokens::systemFont(16, CVDesignTokens::Weight::semibold));
    auto *subtitle = new QLabel(tr("Choose where this chat should run"), m_column);
    subtitle->setObjectName(QStringLiteral("repoSelectSubtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setFont(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::regular));
    header->addWidget(icon);
    header->addWidget(title);
    header->addWidget(subtitle);
    column->addLayout(header);

    // The recent list starts hidden and stays hidden until `setRecents` receives a non-empty list.
    m_recentBox = new QWidget(m_column);
    auto *recent = new QVBoxLayout(m_recentBox);
    recent->setContentsMargins(0, 0, 0, 0);
    recent->setSpacing(4);
    auto *caption = new QLabel(tr("RECENT"), m_recentBox);
    caption->setObjectName(QStringLiteral("recentCaption"));
    caption->setContentsMargins(6, 0, 6, 0);
    caption->setFont(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::semibold));
    recent->addWidget(caption);
    auto *scroll = new QScrollArea(m_recentBox);
    scroll->setObjectName(QStringLiteral("recentList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // At most 240 px tall with both scroll bars off, so a long list takes a fixed block instead of
    // pushing the buttons down.
    scroll->setMaximumHeight(240);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *rows = new QWidget(scroll);
    m_recentRows = new QVBoxLayout(rows);
    m_recentRows->setContentsMargins(0, 2, 0, 2);
    m_recentRows->setSpacing(2);
    scroll->setWidget(rows);
    recent->addWidget(scroll);
    column->addWidget(m_recentBox);
    m_recentBox->hide();

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    auto *open = actionButton(QStringLiteral("folder"), tr("Open…"), QStringLiteral("openFolderButton"), m_column);
    auto *skip = actionButton(QStringLiteral("arrow.right"), tr("Continue without repository"),
                              QStringLiteral("continueWithoutRepoButton"), m_column);
    skip->setToolTip(tr("Run the agent in your home folder with no repository"));
    // Each callback is checked before it is called, so an owner can leave any of them empty and
    // the click does nothing.
    connect(open, &QPushButton::clicked, this, [this] {
        if (m_actions.onOpen)
            m_actions.onOpen();
    });
    connect(skip, &QPushButton::clicked, this, [this] {
        if (m_actions.onSkip)
            m_actions.onSkip();
    });
    buttons->addWidget(open);
    buttons->addWidget(skip);
    column->addLayout(buttons);

    outer->addWidget(m_column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    restyle();
}

void TerminalRepoSelectView::setRecents(const QList<RecentRepo> &recents)
{
    // Only the first `kMaxRecents` entries are kept; for example, 14 recents show as 10 rows.
    const QList<RecentRepo> shown = recents.mid(0, kMaxRecents);
    // Skips the rebuild only when the list is unchanged and the box's visibility already matches
    // it. On a first call with an empty list, nothing is stored, the box is hidden and the list is
    // empty, so both sides of the comparison are false and it returns.
    if (shown == m_recents && !m_recentBox->isHidden() == !shown.isEmpty())
        return;
    m_recents = shown;
    // Removes and deletes each old row together with its layout item before the new rows are
    // added.
    while (QLayoutItem *item = m_recentRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const RecentRepo &repo : m_recents) {
        auto *row = new QPushButton(m_recentRows->parentWidget());
        row->setObjectName(QStringLiteral("recentRepoRow"));
        row->setAccessibleName(repo.name);
        row->setToolTip(repo.path);
        row->setCursor(Qt::PointingHandCursor);
        auto *layout = new QVBoxLayout(row);
        // The 30 px left margin leaves room for the 12 × 12 folder icon that `restyle` puts on the
        // row.
        layout->setContentsMargins(30, 6, 8, 6);
        layout->setSpacing(1);
        auto *name = new ElidedLabel(Qt::ElideRight, row);
        name->setFullText(repo.name);
        name->setFont(CVDesignTokens::systemFont(13, CVDesignTokens::Weight::medium));
        auto *path = new ElidedLabel(Qt::ElideLeft, row); // the end of the path stays visible
        path->setFullText(repo.path);
        path->setFont(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::regular));
        // The labels let presses through, so a click anywhere on a row reaches the row button.
        for (QWidget *label : {static_cast<QWidget *>(name), static_cast<QWidget *>(path)})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(name);
        layout->addWidget(path);
        // A push button's own size hint is based on its text and icon, so the height the two
        // labels need is set as the minimum.
        row->setMinimumHeight(layout->sizeHint().height());
        // The path is copied so the click handler keeps its own value after `m_recents` is
        // replaced.
        const QString picked = repo.path;
        connect(row, &QPushButton::clicked, this, [this, picked] {
            if (m_actions.onPick)
                m_actions.onPick(picked);
        });
        m_recentRows->addWidget(row);
    }
    m_recentBox->setVisible(!m_recents.isEmpty());
    // Restyles so the new rows get their folder icon and styling.
    restyle();
}

void TerminalRepoSelectView::setTheme(const AppTheme &theme)
{
    // An equal theme returns early and skips rebuilding the style sheet.
    if (theme == m_theme)
        return;
    m_theme = theme;
    restyle();
}

void TerminalRepoSelectView::restyle()
{
    const QColor accent = m_theme.accentColor.color();
    const bool dark = m_theme.isDark;
    if (auto *icon = m_column->findChild<QLabel *>(QStringLiteral("repoSelectIcon")))
        icon->setPixmap(SymbolIcon::icon(QStringLiteral("folder.badge.plus"), accent).pixmap(30, 30));
    const QString primary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, dark).name(QColor::HexArgb);
    const QString secondary =
        CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, dark).name(QColor::HexArgb);
    const QString tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, dark).name(QColor::HexArgb);
    // The accent at 12% opacity (`%5`) tints the skip button's background and a recent row's hover
    // background.
    const QString soft = CVDesignTokens::withOpacity(accent, 0.12).name(QColor::HexArgb);
    setStyleSheet(
        QStringLiteral(
            "#repoSelectTitle { color: %1; } #repoSelectSubtitle { color: %2; } #recentCaption { color: %3; }"
            "QPushButton#openFolderButton { color: white; background: %4; border: none; border-radius: 6px;"
            " padding: 8px; }"
            "QPushButton#continueWithoutRepoButton { color: %4; background: %5; border: none; border-radius: 6px;"
            " padding: 8px; }"
            "QPushButton#recentRepoRow { background: %6; border: none; border-radius: 6px; text-align: left; }"
            "QPushButton#recentRepoRow:hover { background: %5; }"
            "QPushButton#recentRepoRow QLabel { color: %1; background: transparent; }")
            .arg(primary, secondary, tertiary, accent.name(QColor::HexArgb), soft,
                 m_theme.surfaceSecondary().name(QColor::HexArgb)));
    // Only buttons with a `symbol` property are tinted here: the filled open button gets a white
    // icon, the others get the accent. Recent rows have no symbol and are handled by the next
    // loop.
    for (QPushButton *button : m_column->findChildren<QPushButton *>()) {
        const QString symbol = button->property("symbol").toString();
        if (symbol.isEmpty())
            continue;
        const bool filled = button->objectName() == QLatin1String("openFolderButton");
        button->setIcon(SymbolIcon::icon(symbol, filled ? QColor(Qt::white) : accent));
    }
    for (QPushButton *row : m_column->findChildren<QPushButton *>(QStringLiteral("recentRepoRow"))) {
        row->setIcon(SymbolIcon::icon(QStringLiteral("folder"), m_theme.mutedIcon()));
        row->setIconSize(QSize(12, 12));
    }
    update();
}

void TerminalRepoSelectView::mousePressEvent(QMouseEvent *event)
{
    // Only presses that reach the view itself arrive here, not the ones its buttons take. They are
    // still passed on to the base class.
    if (event->button() == Qt::LeftButton && m_actions.onFocus)
        m_actions.onFocus();
    QWidget::mousePressEvent(event);
}

void TerminalRepoSelectView::paintEvent(QPaintEvent *)
{
    // The accent rises from the bottom edge and fades out at half height.
    QPainter painter(this);
    // Runs from the bottom edge up to mid-height. With a height of 600, the accent at 20% opacity
    // sits at y = 600 and fades to transparent at y = 300, and everything above stays clear.
    QLinearGradient gradient(0, height(), 0, height() / 2.0);
    gradient.setColorAt(0, CVDesignTokens::withOpacity(m_theme.accentColor.color(), 0.2));
    gradient.setColorAt(1, Qt::transparent);
    painter.fillRect(rect(), gradient);
}

} // namespace corvane

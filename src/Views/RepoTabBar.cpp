#include "Views/RepoTabBar.h"

#include <algorithm>

#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>

#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/HoverButton.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {

constexpr int kTabHeight = 30;

QFont tabFont(bool current)
{
    return CVDesignTokens::systemFont(12, current ? CVDesignTokens::Weight::semibold : CVDesignTokens::Weight::regular);
}

// The "+" button with its own hover fill.
class AddTabButton : public HoverButton
{
public:
    AddTabButton(const AppTheme *theme, QWidget *parent) : HoverButton(parent), m_theme(theme)
    {
        setObjectName(QStringLiteral("repoTabAddButton"));
        setAccessibleName(QStringLiteral("Open a repository in a new tab"));
        setToolTip(QStringLiteral("Open a repository in a new tab"));
        setFixedSize(34, kTabHeight);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hovered = hovering();
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
        p.fillPath(path, CVDesignTokens::withOpacity(m_theme->surfaceSecondary(), hovered ? 0.7 : 0.25));
        p.setPen(QPen(QColor(255, 255, 255, int(255 * (hovered ? 0.18 : 0.08))), 0.5));
        p.drawPath(path);
        const QColor fg = CVDesignTokens::textColor(
            hovered ? CVDesignTokens::TextStyle::primary : CVDesignTokens::TextStyle::secondary, m_theme->isDark);
        SymbolIcon::icon(QStringLiteral("plus"), fg).paint(&p, QRect(width() / 2 - 7, height() / 2 - 7, 14, 14));
    }

private:
    const AppTheme *m_theme;
};

} // namespace

RepoTab::RepoTab(const RecentRepo &repo, RepoTabBar *bar) : QAbstractButton(bar), m_repo(repo), m_bar(bar)
{
    setObjectName(QStringLiteral("repoTab"));
    setText(repo.name);
    setAccessibleName(repo.name.isEmpty() ? repo.path : repo.name);
    setToolTip(repo.path);
    setFixedHeight(kTabHeight);
    setMaximumWidth(RepoTabBar::kMaxTabWidth);
    // Its own width: the row must not squeeze the name while there is room.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);

    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("repoTabCloseButton"));
    close->setAccessibleName(QStringLiteral("Close tab ") + accessibleName());
    close->setToolTip(QStringLiteral("Close tab"));
    close->setAutoRaise(true);
    close->setFixedSize(16, 16);
    close->setIconSize(QSize(9, 9));
    m_close = close;
    connect(close, &QToolButton::clicked, this, [this] { Q_EMIT m_bar->closeClicked(m_repo); });
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT m_bar->tabClicked(m_repo); });
    restyle();
}

bool RepoTab::isCurrent() const
{
    return !m_bar->m_currentPath.isEmpty() && m_bar->m_currentPath == m_repo.path;
}

bool RepoTab::isEmphasised() const
{
    return isCurrent() || m_bar->m_hoveredPath == m_repo.path;
}

bool RepoTab::isLoading() const
{
    return !m_bar->m_loadingPath.isEmpty() && m_bar->m_loadingPath == m_repo.path;
}

bool RepoTab::isUnresponsive() const
{
    return m_bar->m_unresponsivePaths.contains(m_repo.path);
}

void RepoTab::restyle()
{
    const QString name = m_repo.name.isEmpty() ? m_repo.path : m_repo.name;
    setAccessibleName(isUnresponsive() ? name + QStringLiteral(", not responding") : name);
    setToolTip(isUnresponsive() ? m_repo.path + QStringLiteral("\nNot responding: Git has not answered for this folder.")
                                : m_repo.path);
    const AppTheme &theme = m_bar->m_theme;
    m_close->setIcon(SymbolIcon::icon(QStringLiteral("xmark"),
                                      CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark)));
    // Invisible but still there, so the tab keeps its width.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_close->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_close);
        m_close->setGraphicsEffect(effect);
    }
    effect->setOpacity(isEmphasised() ? 1.0 : 0.0);
    if (isLoading() && !m_loader) {
        m_loader = new AnimationLoaderView(std::nullopt, 14, false, this);
        m_loader->setObjectName(QStringLiteral("repoTabLoader"));
        m_loader->setGeometry(8, (kTabHeight - 14) / 2, 14, 14);
        m_loader->show();
    } else if (!isLoading() && m_loader) {
        delete m_loader;
        m_loader = nullptr;
    }
    updateGeometry();
    update();
}

QSize RepoTab::sizeHint() const
{
    const int textWidth = QFontMetrics(tabFont(true)).horizontalAdvance(m_repo.name);
    return {std::min(RepoTabBar::kMaxTabWidth, 8 + 14 + 6 + textWidth + 2 + 6 + 16 + 6), kTabHeight};
}

void RepoTab::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    m_close->move(width() - 6 - 16, (height() - 16) / 2);
}

void RepoTab::enterEvent(QEnterEvent *event)
{
    m_bar->setHovered(m_repo.path, true);
    QAbstractButton::enterEvent(event);
}

void RepoTab::leaveEvent(QEvent *event)
{
    m_bar->setHovered(m_repo.path, false);
    QAbstractButton::leaveEvent(event);
}

void RepoTab::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = m_bar->m_theme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool current = isCurrent();
    const bool hovered = m_bar->m_hoveredPath == m_repo.path;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (current) {
        p.fillPath(path, theme.surfaceSecondary());
        p.setPen(QPen(CVDesignTokens::withOpacity(theme.accentColor.color(), 0.6), 1));
    } else if (hovered) {
        p.fillPath(path, CVDesignTokens::withOpacity(theme.surfaceSecondary(), 0.7));
        p.setPen(QPen(QColor(255, 255, 255, int(255 * 0.18)), 0.5));
    } else {
        p.fillPath(path, CVDesignTokens::withOpacity(theme.surfaceSecondary(), 0.25));
        p.setPen(QPen(QColor(255, 255, 255, int(255 * 0.08)), 0.5));
    }
    p.drawPath(path);

    const bool emphasised = isEmphasised();
    if (isUnresponsive())
        SymbolIcon::icon(QStringLiteral("exclamationmark.triangle.fill"), QColor(255, 159, 10))
            .paint(&p, QRect(8, height() / 2 - 6, 12, 12));
    else if (!isLoading())
        SymbolIcon::icon(QStringLiteral("folder.fill"), emphasised ? theme.accentColor.color() : theme.mutedIcon())
            .paint(&p, QRect(8, height() / 2 - 6, 12, 12));
    p.setFont(tabFont(current));
    p.setPen(CVDesignTokens::textColor(
        emphasised ? CVDesignTokens::TextStyle::primary : CVDesignTokens::TextStyle::secondary, theme.isDark));
    const QRect textRect(8 + 14 + 6, 0, width() - (8 + 14 + 6) - 6 - 16 - 6, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(p.font()).elidedText(m_repo.name, Qt::ElideRight, textRect.width()));
}

RepoTabBar::RepoTabBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("repoTabBar"));
    setFixedHeight(kHeight);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("repoTabScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_row = new QHBoxLayout(content);
    m_row->setContentsMargins(8, 0, 8, 4);
    m_row->setSpacing(6);
    m_row->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_add = new AddTabButton(&m_theme, content);
    connect(m_add, &QAbstractButton::clicked, this, &RepoTabBar::openFolderPicker);
    m_row->addWidget(m_add);
    m_row->addStretch(1);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);
    m_folderPicker = [](QWidget *parent) {
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("Select a Git Repository"));
    };
}

void RepoTabBar::setTabs(const QList<RecentRepo> &tabs)
{
    if (tabs == m_tabData)
        return;
    m_tabData = tabs;
    rebuild();
}

void RepoTabBar::setCurrentRepoPath(const QString &path)
{
    if (m_currentPath == path)
        return;
    m_currentPath = path;
    restyle();
}

void RepoTabBar::setLoadingRepoPath(const QString &path)
{
    if (m_loadingPath == path)
        return;
    m_loadingPath = path;
    restyle();
}

void RepoTabBar::setUnresponsivePaths(const QStringList &paths)
{
    if (m_unresponsivePaths == paths)
        return;
    m_unresponsivePaths = paths;
    restyle();
}

void RepoTabBar::setTheme(const AppTheme &theme)
{
    m_theme = theme;
    restyle();
    update();
}

void RepoTabBar::rebuild()
{
    // Later: the tab may be the one whose close button is being clicked.
    for (RepoTab *tab : std::as_const(m_tabs)) {
        m_row->removeWidget(tab);
        tab->hide();
        tab->deleteLater();
    }
    m_tabs.clear();
    int index = 0;
    for (const RecentRepo &repo : std::as_const(m_tabData)) {
        auto *tab = new RepoTab(repo, this);
        tab->setParent(m_add->parentWidget());
        m_row->insertWidget(index++, tab);
        m_tabs << tab;
    }
    if (!m_hoveredPath.isEmpty()
        && std::none_of(m_tabData.cbegin(), m_tabData.cend(), [this](const RecentRepo &r) { return r.path == m_hoveredPath; }))
        m_hoveredPath.clear();
    restyle();
}

void RepoTabBar::restyle()
{
    for (RepoTab *tab : std::as_const(m_tabs))
        tab->restyle();
    m_add->update();
}

void RepoTabBar::setHovered(const QString &path, bool entered)
{
    if (entered)
        m_hoveredPath = path;
    else if (m_hoveredPath == path)
        m_hoveredPath.clear();
    restyle();
}

void RepoTabBar::openFolderPicker()
{
    const QString folder = m_folderPicker ? m_folderPicker(this) : QString();
    if (!folder.isEmpty())
        Q_EMIT folderChosen(folder);
}

void RepoTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_theme.surfacePrimary());
    QColor divider = palette().color(QPalette::Mid);
    divider.setAlphaF(0.6f);
    p.fillRect(QRect(0, height() - 1, width(), 1), divider);
}

} // namespace corvane

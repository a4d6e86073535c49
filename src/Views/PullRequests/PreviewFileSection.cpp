/*
 * A card for one changed file in a branch comparison: a clickable header with fold chevron, path
 * and +/− counts, a "load diff" row for folded large files, a status message, and a diff renderer
 * that is only built on demand. The owner feeds it stat, cached text, collapsed state and a load
 * key, then calls realize once the card is near view. Each setter funnels into refresh, which
 * reconciles every child's visibility and text with that state. Clicking the header or the large
 * row only emits toggled, so the owner decides the new collapsed state and pushes it back.
 */
#include "Views/PullRequests/PreviewFileSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/FlatButton.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/DiffContentView.h"
#include "Views/Git/DiffViewModeToggle.h"
#include "Views/Git/FileHistorySheet.h"
#include "Views/Git/GitColors.h"

namespace corvane {

namespace {

QColor secondary(const AppTheme &theme)
{
    return CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
}

} // namespace

PreviewFileSection::PreviewFileSection(const AppTheme &theme, const GitFileStatus &file, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_file(file)
{
    // The path is part of the object name, so each card's name differs from its siblings'.
    setObjectName(QStringLiteral("previewSection|") + file.path);
    setAccessibleName(file.path);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    m_header = new FlatButton(this);
    m_header->setObjectName(QStringLiteral("previewSectionHeader"));
    m_header->setAccessibleName(QStringLiteral("Fold ") + file.path);
    m_header->setFixedHeight(34);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setLook({{}, theme.badgeBackground(), 0, false, QMargins(10, 0, 10, 0), {}, 1});
    m_header->setCursor(Qt::PointingHandCursor);
    new HoverBrighten(0.08, 1.0, m_header);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    auto *chevron = new QLabel(m_header);
    chevron->setObjectName(QStringLiteral("previewChevron"));
    // The labels ignore the mouse so that a click anywhere on the header reaches the header
    // button.
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron);
    auto *name = new QLabel(m_header);
    name->setTextFormat(Qt::PlainText);
    name->setFont(CVDesignTokens::zoomedFont(12, CVDesignTokens::Weight::medium, true));
    // Elided against a fixed 2000-pixel width, so only very long paths lose their middle. The
    // Ignored horizontal policy then lets the label be narrower than its text.
    name->setText(QFontMetrics(name->font()).elidedText(file.path, Qt::ElideMiddle, 2000));
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name, 1);
    m_counts = new QLabel(m_header);
    m_counts->setObjectName(QStringLiteral("previewCounts"));
    m_counts->setTextFormat(Qt::RichText);
    m_counts->setFont(CVDesignTokens::zoomedFont(10, CVDesignTokens::Weight::semibold));
    m_counts->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_counts);
    // The card does not fold itself. It reports the click and waits for setCollapsed.
    connect(m_header, &QAbstractButton::clicked, this, &PreviewFileSection::toggled);
    layout->addWidget(m_header);

    m_large = new FlatButton(this);
    m_large->setObjectName(QStringLiteral("previewLoadLarge"));
    m_large->setAccessibleName(QStringLiteral("Load diff"));
    m_large->setText(QStringLiteral("Large diff hidden \u2014 Load diff"));
    m_large->setIcon(SymbolIcon::icon(QStringLiteral("arrow.down.circle"), theme.accentColor.color()));
    m_large->setIconSize(QSize(11, 11));
    m_large->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_large->setFont(CVDesignTokens::zoomedFont(11, CVDesignTokens::Weight::medium));
    m_large->setLook({theme.accentColor.color(), {}, 0, false, QMargins(0, 10, 0, 10), {}, 1});
    m_large->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    new HoverBrighten(0.08, 1.0, m_large);
    // Clicking the large-diff row goes through the same toggled path, so the owner unfolds the
    // card.
    connect(m_large, &QAbstractButton::clicked, this, &PreviewFileSection::toggled);
    layout->addWidget(m_large);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("previewMessage"));
    m_message->setFont(CVDesignTokens::zoomedFont(11, CVDesignTokens::Weight::regular));
    m_message->setContentsMargins(10, 10, 10, 10);
    ThemeStyle::setTextColor(m_message, secondary(theme));
    layout->addWidget(m_message);
    // Sets the initial visibility of the fold row, message and counts before any setter is called.
    refresh();
}

QString PreviewFileSection::statusLetter(const GitFileStatus &file)
{
    // The display status taken with false is turned into its raw letter; statusColor switches on
    // the same value.
    return gitFileStatusTypeRawValue(file.displayStatus(false));
}

QColor PreviewFileSection::statusColor(const GitFileStatus &file)
{
    switch (file.displayStatus(false)) {
    case GitFileStatusType::added:
        return GitColors::green();
    case GitFileStatusType::deleted:
        return GitColors::red();
    case GitFileStatusType::renamed:
    case GitFileStatusType::copied:
        return GitColors::blue();
    default:
        return GitColors::orange();
    }
}

QString PreviewFileSection::fileExtension(const QString &path)
{
    return FileHistorySheet::fileExtension(path);
}

QString PreviewFileSection::loadKey(const QString &revision, const QString &base, const QString &head,
                                    const QString &path)
{
    // For example, revision "r1", base "main", head "feat" and path "a.c" give "r1|main…feat:a.c".
    return revision + u'|' + base + u'\u2026' + head + u':' + path;
}

void PreviewFileSection::setStat(const std::optional<GitLineCounts> &stat)
{
    m_stat = stat;
    refresh();
}

void PreviewFileSection::setCachedDiff(const std::optional<QString> &diff)
{
    // Two empty optionals compare equal, so clearing an already empty cache does no work.
    if (diff == m_cachedDiff)
        return;
    m_cachedDiff = diff;
    refresh();
}

void PreviewFileSection::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    refresh();
}

void PreviewFileSection::setLoadKey(const QString &key)
{
    // The old text stays on screen until the new key's text arrives.
    m_loadKey = key;
}

bool PreviewFileSection::needsLoad() const
{
    // False once the owner supplies cached text, or once markLoadStarted has recorded the current
    // key. A new key from setLoadKey makes it true again.
    return !m_cachedDiff && m_startedKey != m_loadKey;
}

void PreviewFileSection::applyLoaded(const QString &key, const QString &text)
{
    // A result started under an older key is discarded without emitting loaded, so the owner's
    // cache never receives stale text.
    if (key != m_loadKey)
        return;
    m_localDiff = text;
    refresh();
    // Emitted after refresh, so the owner's cache handler sees the card already updated.
    Q_EMIT loaded(text);
}

bool PreviewFileSection::isLarge() const
{
    // With 300 additions and 250 deletions the sum is 550, which exceeds 500 and makes the file
    // large. Exactly 500 is not large, and no stat means not large.
    return m_stat && m_stat->additions + m_stat->deletions > kLargeDiffLines;
}

QString PreviewFileSection::bodyState() const
{
    // A folded card has no message. It reports "large" only so that the fold row can be told
    // apart.
    if (m_collapsed)
        return isLarge() ? QStringLiteral("large") : QString();
    const auto text = diff();
    if (!text)
        return QStringLiteral("Loading\u2026");
    if (text->isEmpty())
        return QStringLiteral("No diff");
    return QString();
}

void PreviewFileSection::refresh()
{
    // The chevron is not kept as a member, so it is found again by its object name.
    if (auto *chevron = findChild<QLabel *>(QStringLiteral("previewChevron")))
        chevron->setPixmap(SymbolIcon::icon(m_collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"),
                                            secondary(m_theme))
                               .pixmap(9, 9));
    m_counts->setVisible(m_stat.has_value());
    if (m_stat)
        m_counts->setText(QStringLiteral("<span style='color:%1'>+%2</span> <span style='color:%3'>\u2212%4</span>")
                              .arg(GitColors::green().name())
                              .arg(m_stat->additions)
                              .arg(GitColors::red().name())
                              .arg(m_stat->deletions));
    const QString state = bodyState();
    // The fold row appears only for a collapsed large file. The message appears only when the card
    // is expanded and bodyState is non-empty.
    m_large->setVisible(m_collapsed && isLarge());
    const bool message = !m_collapsed && !state.isEmpty();
    m_message->setVisible(message);
    if (message)
        m_message->setText(state);
    const auto text = diff();
    // refresh never creates the renderer; that is left to realize. Here it is hidden whenever it
    // has nothing to show.
    if (m_diffView && (m_collapsed || !text || text->isEmpty())) {
        m_diffView->hide();
    }
    // Comparing with m_shownPatch skips re-rendering when the text is unchanged.
    if (m_diffView && !m_collapsed && text && *text != m_shownPatch) {
        m_shownPatch = *text;
        m_diffView->setPatch(*text);
    }
    if (m_diffView && !m_collapsed && text && !text->isEmpty())
        m_diffView->show();
}

void PreviewFileSection::realize()
{
    const auto text = diff();
    // Building is deferred until the card is expanded and has non-empty text. A second call after
    // that does nothing.
    if (m_diffView || m_collapsed || !text || text->isEmpty())
        return;
    m_shownPatch = *text;
    // The renderer starts in whatever view mode the shared toggle currently holds.
    m_diffView = new DiffContentView(*text, QString(), m_theme, fileExtension(m_file.path),
                                     DiffViewModeToggle::current(), true, {}, this);
    m_diffView->setObjectName(QStringLiteral("previewDiff"));
    m_diffView->setAccessibleName(QStringLiteral("Diff of ") + m_file.path);
    // Added last in the column, below the header, large row and message.
    static_cast<QVBoxLayout *>(layout())->addWidget(m_diffView);
    m_diffView->show();
}

void PreviewFileSection::setMode(DiffViewMode mode)
{
    if (m_diffView)
        m_diffView->setMode(mode);
}

void PreviewFileSection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_theme.borderSubtle(), 1));
    // The half-pixel inset centres the 1-pixel pen on pixel boundaries so the rounded border stays
    // sharp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace corvane

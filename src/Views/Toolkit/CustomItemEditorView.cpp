/*
 * Shows one custom item's file for editing. A header row holds back, the item's icon, name and
 * scope badge, and buttons to copy the path, reveal the file and delete it. A code editor sits
 * below the header. Only for a file named CLAUDE.md, a footer bar counts the lines and colours
 * them green, orange or red. Edits from the editor are passed on through contentEdited after the
 * footer, if any, has been updated. Back and delete are only forwarded as signals for the owner to
 * act on.
 */
#include "Views/Toolkit/CustomItemEditorView.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/FileManager.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Files/CodeEditorView.h"

namespace corvane {

namespace {

const QColor kOrange(255, 149, 0);
const QColor kRed(255, 59, 48);
const QColor kGreen(52, 199, 89);

// Makes a flat tool button whose help text serves as both its tooltip and its accessible name,
// with a 13-point icon scaled by px.
QToolButton *iconButton(QWidget *parent, const QString &name, const QString &symbol, const QColor &color,
                        const QString &help)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(help);
    button->setToolTip(help);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcon::icon(symbol, color));
    const int size = CVDesignTokens::shared().px(13);
    button->setIconSize({size, size});
    return button;
}

// The pixmap has twice the size in device pixels and a device pixel ratio of 2, so it shows at
// `size` logical pixels. The ellipse is drawn in logical coordinates and fills it, which keeps the
// dot sharp on high-density screens.
QPixmap dot(const QColor &color)
{
    const int size = CVDesignTokens::shared().px(6);
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, size, size));
    return pixmap;
}

} // namespace

CustomItemEditorView::CustomItemEditorView(const CustomItem &item, const QString &content, const AppTheme &theme,
                                           QWidget *parent)
    : QWidget(parent), m_item(item), m_dark(theme.isDark)
{
    setObjectName(QStringLiteral("customItemEditor"));
    setAccessibleName(QStringLiteral("Editor of %1").arg(item.name));
    const CVDesignTokens &t = CVDesignTokens::shared();
    const QColor accent = theme.accentColor.color();
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    // A global item's badge is orange; a project item's badge uses the theme accent.
    const QColor scopeColor = item.scope == CustomItem::Scope::global ? kOrange : accent;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    ThemeStyle::setBarBackground(header);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(t.px(12), t.px(8), t.px(12), t.px(8));
    row->setSpacing(t.px(8));
    auto *back = iconButton(header, QStringLiteral("itemEditorBackButton"), QStringLiteral("chevron.left"), secondary,
                            QStringLiteral("Back to list"));
    row->addWidget(back);
    auto *icon = new QLabel(header);
    icon->setPixmap(SymbolIcon::icon(CustomItem::icon(item.type), accent).pixmap(t.px(12), t.px(12)));
    row->addWidget(icon);
    auto *name = new QLabel(item.name, header);
    name->setObjectName(QStringLiteral("itemEditorName"));
    name->setFont(CVDesignTokens::systemFont(13, CVDesignTokens::Weight::medium, false, t.zoom()));
    row->addWidget(name);
    auto *badge = new QLabel(CustomItem::label(item.scope), header);
    badge->setObjectName(QStringLiteral("itemEditorScope"));
    badge->setFont(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::medium, false, t.zoom()));
    // The colour is plain #RRGGBB; the background is the same colour at 12% opacity in #AARRGGBB
    // form.
    ThemeStyle::setStyleSheet(badge, QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; "
                                                    "padding: %4px %5px; }")
                                         .arg(scopeColor.name(), CVDesignTokens::withOpacity(scopeColor, 0.12)
                                                                     .name(QColor::HexArgb))
                                         .arg(t.px(8))
                                         .arg(t.px(2))
                                         .arg(t.px(6)));
    row->addWidget(badge);
    row->addStretch(1);
    auto *copy = iconButton(header, QStringLiteral("itemEditorCopyPathButton"), QStringLiteral("doc.on.doc"),
                            secondary, QStringLiteral("Copy file path"));
    auto *reveal = iconButton(header, QStringLiteral("itemEditorRevealButton"), QStringLiteral("folder"), secondary,
                              QStringLiteral("Show in File Manager"));
    auto *remove = iconButton(header, QStringLiteral("itemEditorDeleteButton"), QStringLiteral("trash"),
                              CVDesignTokens::withOpacity(kRed, 0.8), QStringLiteral("Delete"));
    row->addWidget(copy);
    row->addWidget(reveal);
    row->addWidget(remove);
    column->addWidget(header);
    column->addWidget(ThemeStyle::divider(this));

    m_editor = new CodeEditorView(item.url, theme, 1.0, this);
    m_editor->setContent(content);
    column->addWidget(m_editor, 1);

    // The comparison is case-sensitive, so only a file named exactly CLAUDE.md gets the line bar.
    // For every other item m_lineBar and its labels stay null.
    if (QFileInfo(item.url).fileName() == u"CLAUDE.md") {
        column->addWidget(ThemeStyle::divider(this));
        m_lineBar = new QWidget(this);
        m_lineBar->setObjectName(QStringLiteral("claudeMdLineBar"));
        ThemeStyle::setBarBackground(m_lineBar);
        auto *bar = new QHBoxLayout(m_lineBar);
        bar->setContentsMargins(t.px(12), t.px(6), t.px(12), t.px(6));
        bar->setSpacing(t.px(4));
        bar->addStretch(1);
        m_lineDot = new QLabel(m_lineBar);
        m_lineDot->setObjectName(QStringLiteral("claudeMdLineDot"));
        bar->addWidget(m_lineDot);
        m_lineCount = new QLabel(m_lineBar);
        m_lineCount->setObjectName(QStringLiteral("claudeMdLineCount"));
        m_lineCount->setFont(CVFont::tinyMedium());
        bar->addWidget(m_lineCount);
        m_lineWarning = new QLabel(QStringLiteral("Keep concise — long files reduce Claude's accuracy"), m_lineBar);
        m_lineWarning->setObjectName(QStringLiteral("claudeMdLineWarning"));
        m_lineWarning->setFont(CVFont::tiny());
        ThemeStyle::setTextColor(m_lineWarning, kOrange);
        bar->addSpacing(t.px(4));
        bar->addWidget(m_lineWarning);
        column->addWidget(m_lineBar);
        // Runs once at construction so the bar reflects the loaded content before any edit.
        updateLineBar(content);
    }

    connect(m_editor, &CodeEditorView::contentEdited, this, [this](const QString &text) {
        // The null check keeps items without a line bar from reaching updateLineBar, whose labels
        // would be null for them.
        if (m_lineBar)
            updateLineBar(text);
        Q_EMIT contentEdited(text);
    });
    connect(back, &QToolButton::clicked, this, &CustomItemEditorView::backRequested);
    connect(remove, &QToolButton::clicked, this, &CustomItemEditorView::deleteRequested);
    // Copies the item's url as text, the same path the reveal button passes to FileManager.
    connect(copy, &QToolButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(m_item.url); });
    connect(reveal, &QToolButton::clicked, this, [this] { FileManager::showItem(m_item.url); });
}

QString CustomItemEditorView::content() const
{
    return m_editor->content();
}

// Counts lines as one more than the number of break characters: LF, VT, FF and CR, plus NEL, LINE
// SEPARATOR and PARAGRAPH SEPARATOR. Empty text counts as 1 line, and "a\nb" as 2.
int CustomItemEditorView::lineCount(const QString &text)
{
    int lines = 1;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029)
            ++lines;
    }
    return lines;
}

// Anything above kLineLimit is red. Above that, anything over 60 lines is orange and the rest is
// green, so 60 lines is green and 61 is orange as long as 61 does not pass kLineLimit.
CustomItemEditorView::LineBand CustomItemEditorView::lineBand(int lines)
{
    if (lines > kLineLimit)
        return LineBand::red;
    return lines > 60 ? LineBand::orange : LineBand::green;
}

// The band is stored in m_band. The dot's colour and its accessible name, the count text and its
// colour, and the warning's visibility are all derived from that band.
void CustomItemEditorView::updateLineBar(const QString &text)
{
    const int lines = lineCount(text);
    m_band = lineBand(lines);
    const QColor color = m_band == LineBand::red ? kRed : m_band == LineBand::orange ? kOrange : kGreen;
    m_lineDot->setPixmap(dot(color));
    m_lineDot->setAccessibleName(m_band == LineBand::red      ? QStringLiteral("Over the limit")
                                 : m_band == LineBand::orange ? QStringLiteral("Near the limit")
                                                              : QStringLiteral("Within the limit"));
    m_lineCount->setText(QStringLiteral("%1/%2 lines").arg(lines).arg(kLineLimit));
    ThemeStyle::setTextColor(m_lineCount, m_band == LineBand::red
                                              ? kRed
                                              : CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_dark));
    // The warning shows only in the red band; orange changes just the dot.
    m_lineWarning->setVisible(m_band == LineBand::red);
}

} // namespace corvane

/*
 * Builds the small widgets and style-sheet strings that terminal headers, tab bars and chips
 * share. ChipStrip keeps its chips in one horizontal layout that ends in a single stretch: addChip
 * inserts each chip just before that stretch, and clear removes every item except it. Each chip
 * gets a PressWatcher that sees presses on the chip body and its title without consuming them. The
 * free functions create flat icon buttons, size and tint symbol icons by points × zoom, pick theme
 * text colours and compose style-sheet fragments such as fill, which styleRepoBadge embeds in its
 * own sheet.
 */
#include "Views/TerminalChrome.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "Models/AppTheme.h"
#include "Services/TerminalStartDirectory.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Components/FlatButton.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"

namespace corvane::TerminalChrome {

PressWatcher::PressWatcher(std::function<void()> onPress, QObject *parent)
    : QObject(parent), m_onPress(std::move(onPress))
{}

bool PressWatcher::eventFilter(QObject *, QEvent *event)
{
    // Only presses fire the callback; releases and clicks are not watched.
    if (event->type() == QEvent::MouseButtonPress)
        m_onPress();
    // Returning false passes the event on, so the watched widget still handles the press itself.
    return false;
}

ChipStrip::ChipStrip(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A resizable content widget fills the viewport width, so the trailing stretch keeps the chips
    // packed to the left.
    setWidgetResizable(true);
    // Fixed vertically: the height comes from sizeHint, which follows the chips.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The bar's own colour shows through.
    QPalette clear = palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setAutoFillBackground(false);
    viewport()->setPalette(clear);
    viewport()->setAutoFillBackground(false);
    auto *chips = new QWidget(this);
    chips->setAttribute(Qt::WA_TranslucentBackground);
    m_layout = new QHBoxLayout(chips);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    // The stretch must stay the layout's last item; addChip inserts before it and clear keeps it.
    m_layout->addStretch(1);
    setWidget(chips);
    chips->setAutoFillBackground(false); // setWidget turned it on
    // Watching the content widget is what lets eventFilter see its LayoutRequest events.
    chips->installEventFilter(this);
}

bool ChipStrip::eventFilter(QObject *watched, QEvent *event)
{
    // The chips changed size (new chips, another zoom): so does the strip.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    // Handing every event on keeps QScrollArea's own handling of its content widget.
    return QScrollArea::eventFilter(watched, event);
}

void ChipStrip::clear()
{
    // Stops at one remaining item so the stretch survives: with two chips and the stretch, count
    // is 3 and the loop runs twice.
    while (m_layout->count() > 1) {
        QLayoutItem *item = m_layout->takeAt(0);
        if (QWidget *chip = item->widget()) {
            // Hiding takes the chip off screen now, even though the object lives until the event
            // loop deletes it.
            chip->hide();
            chip->deleteLater();
        }
        // takeAt hands the layout item to the caller; deleting it frees only the wrapper, not the
        // widget.
        delete item;
    }
}

ChipStrip::Chip ChipStrip::addChip(const QString &objectName, const QString &title, bool active,
                                   const AppTheme &theme, double zoom, std::function<void()> onPress)
{
    // Points before zoom: at zoom 1.5 the title elides past 180 px.
    constexpr int kTitleWidth = 120;
    Chip chip;
    chip.widget = new QWidget;
    chip.widget->setObjectName(objectName);
    chip.widget->setAttribute(Qt::WA_StyledBackground);
    chip.widget->setCursor(Qt::PointingHandCursor);
    // The #objectName selector matches only the chip itself, so the fill does not spread to its
    // title or close button. Active chips get the accent at 15% opacity, others white with alpha
    // qRound(12.75) = 13.
    chip.widget->setStyleSheet(
        QStringLiteral("#%1 { %2 }")
            .arg(objectName, fill(active ? CVDesignTokens::withOpacity(theme.accentColor.color(), 0.15)
                                         : QColor(255, 255, 255, qRound(0.05 * 255)))));
    chip.row = new QHBoxLayout(chip.widget);
    // Margins scale with zoom: 8 and 3 at zoom 1 become 12 and 5 at zoom 1.5.
    chip.row->setContentsMargins(qRound(8 * zoom), qRound(3 * zoom), qRound(8 * zoom), qRound(3 * zoom));
    chip.row->setSpacing(5);
    chip.title = new ElidedLabel(Qt::ElideRight, chip.widget);
    chip.title->setObjectName(objectName + QStringLiteral("Title"));
    chip.title->setFont(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::regular, false, zoom));
    chip.title->setMaximumTextWidth(qRound(kTitleWidth * zoom));
    chip.title->setFullText(title);
    chip.title->setStyleSheet(
        QStringLiteral("color: %1;").arg((active ? primary(theme) : secondary(theme)).name(QColor::HexArgb)));
    chip.row->addWidget(chip.title);
    // Parented to the chip, the watcher is deleted along with it.
    chip.pressWatcher = new PressWatcher(std::move(onPress), chip.widget);
    chip.widget->installEventFilter(chip.pressWatcher);
    chip.title->installEventFilter(chip.pressWatcher);
    // count() - 1 is the stretch's index, so chips keep the order they were added in.
    m_layout->insertWidget(m_layout->count() - 1, chip.widget);
    return chip;
}

QToolButton *ChipStrip::addCloseButton(const Chip &chip, const QString &toolTip, const QString &objectName,
                                       const AppTheme &theme, double zoom)
{
    // Parented to the chip's widget, the button goes away when clear deletes the chip.
    QToolButton *close = iconButton(QStringLiteral("xmark"), toolTip, objectName, chip.widget);
    styleIconButton(close, QStringLiteral("xmark"), 8, secondary(theme), zoom);
    chip.row->addWidget(close);
    return close;
}

QSize ChipStrip::sizeHint() const
{
    // Width is QScrollArea's own hint; height is the chips' natural height, so the strip is
    // exactly as tall as its chips.
    return {QScrollArea::sizeHint().width(), widget()->sizeHint().height()};
}

QSize ChipStrip::minimumSizeHint() const
{
    // A minimum width of 0 lets the strip shrink to nothing; chips that do not fit are simply out
    // of view.
    return {0, widget()->sizeHint().height()};
}

FlatButton *plainIconButton(const QString &toolTip, const QString &objectName, QWidget *parent)
{
    auto *button = new FlatButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    // NoFocus leaves keyboard focus where it was, such as in a terminal, when the button is
    // clicked.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

FlatButton *iconButton(const QString &symbol, const QString &toolTip, const QString &objectName,
                       QWidget *parent)
{
    FlatButton *button = plainIconButton(toolTip, objectName, parent);
    button->setProperty("symbol", symbol);
    hoverBrighten(button, 0.08, 1.0);
    return button;
}

QList<QToolButton *> addHeaderButtons(QHBoxLayout *row, QWidget *parent, QObject *context,
                                      std::initializer_list<HeaderAction> actions)
{
    QList<QToolButton *> buttons;
    for (const HeaderAction &a : actions) {
        QToolButton *button =
            iconButton(QLatin1String(a.symbol), a.toolTip, QLatin1String(a.objectName), parent);
        // With context as receiver, the connection ends when context is destroyed.
        QObject::connect(button, &QToolButton::clicked, context, a.run);
        row->addWidget(button);
        buttons.append(button);
    }
    return buttons;
}

void styleIconButton(QToolButton *button, const QString &symbol, double points, const QColor &color,
                     double zoom)
{
    // Pixel size of the icon: 8 points at zoom 1.25 gives qRound(10.0) = 10.
    const int size = qRound(points * zoom);
    button->setIcon(SymbolIcon::icon(symbol, color));
    button->setIconSize(QSize(size, size));
}

void styleSymbolLabel(QLabel *label, const QString &symbol, double points, const QColor &color, double zoom)
{
    const int size = qRound(points * zoom);
    // The pixmap is made at the label's device pixel ratio so it stays sharp on high-density
    // screens.
    label->setPixmap(SymbolIcon::icon(symbol, color).pixmap(QSize(size, size), label->devicePixelRatioF()));
    label->setFixedSize(size, size);
}

QColor secondary(const AppTheme &theme)
{
    return CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
}

QColor primary(const AppTheme &theme)
{
    return CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark);
}

QString fill(const QColor &color, double radius)
{
    // Alpha goes in as a 0–1 fraction, as CSS rgba expects: alpha 13 becomes about 0.051. The
    // radius gets a px unit.
    return QStringLiteral("background-color: rgba(%1, %2, %3, %4); border-radius: %5px;")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF())
        .arg(radius);
}

void styleRepoBadge(QLabel *badge, const QString &repo, const AppTheme &theme, double zoom)
{
    badge->setVisible(TerminalStartDirectory::preferActiveRepo() && !repo.isEmpty());
    // lastIndexOf gives -1 without a slash, so mid(0) keeps the whole string. "src/app" becomes
    // "app"; a trailing slash leaves empty text.
    badge->setText(repo.mid(repo.lastIndexOf(QLatin1Char('/')) + 1));
    badge->setFont(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::regular, false, zoom));
    const QColor text = secondary(theme);
    // Font height plus 4 × zoom. Half of it is the corner radius, which makes a capsule: a height
    // of 18 gives a radius of 9.
    const int height = badge->fontMetrics().height() + qRound(4 * zoom);
    badge->setStyleSheet(QStringLiteral("QLabel { %1 color: rgba(%2, %3, %4, %5); padding: %6px %7px; }")
                             .arg(fill(theme.badgeBackground(), height / 2.0))
                             .arg(text.red())
                             .arg(text.green())
                             .arg(text.blue())
                             .arg(text.alphaF())
                             .arg(qRound(2 * zoom))
                             .arg(qRound(6 * zoom)));
}

QColor panelMaterial(const AppTheme &theme)
{
    // The light theme uses white at alpha 230 of 255.
    return theme.isDark ? ThemeStyle::kDarkBarMaterial : QColor(255, 255, 255, 230);
}

QString containerIdentity(const QUuid &id, int restartToken)
{
    // The uppercase UUID without braces, then "-" and the token; token 3 ends in "-3", and a new
    // token gives a new name.
    return id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') + QString::number(restartToken);
}

} // namespace corvane::TerminalChrome

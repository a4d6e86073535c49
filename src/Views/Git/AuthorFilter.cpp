/*
 * Gives each author a colour from a fixed eight-entry palette and draws it as a tinted initial
 * avatar, then offers a popup where authors are toggled in and out of a name set. The popover
 * copies the author list and the incoming selection, builds one checkable row per author, and
 * keeps its own copy of the set. Each click or "Clear" changes that set, calls refresh to restyle
 * every row from it, and then emits selectionChanged with the whole set. refresh matches rows to
 * the set by each row's accessible name, which holds the author name.
 */
#include "Views/Git/AuthorFilter.h"
#include "Views/Components/ThemeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

// The list is built once, on the first call, and shared by every later caller.
const QList<QColor> &authorPalette()
{
    // cyan, mint, pink, orange, purple, yellow, green, indigo
    static const QList<QColor> palette{QColor(50, 173, 230), QColor(0, 199, 190), QColor(255, 45, 85),
                                       QColor(255, 149, 0),  QColor(175, 82, 222), QColor(255, 204, 0),
                                       QColor(52, 199, 89),  QColor(88, 86, 214)};
    return palette;
}

QColor colorForAuthor(const QString &name)
{
    // The bytes are cast to unsigned char before adding, so the sum is never negative. For
    // example, "Al" gives 65 + 108 = 173, and 173 % 8 = 5 picks the sixth colour. An empty name
    // sums to 0 and gets the first.
    qint64 sum = 0;
    for (const char byte : name.toUtf8())
        sum += static_cast<unsigned char>(byte);
    return authorPalette().at(int(std::abs(sum) % authorPalette().size()));
}

// The initial is the first character of the e-mail address, upper-cased. An empty address leaves
// it empty, so only the circle is drawn.
AuthorAvatar::AuthorAvatar(const QString &email, const QColor &authorColor, int size, QWidget *parent)
    : QWidget(parent), m_initial(email.left(1).toUpper()), m_color(authorColor), m_size(size)
{
    setFixedSize(size, size);
    // Clicks pass through to the widget underneath, such as a filter row button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AuthorAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 0.75 is half the 1.5 pen width, so the outline's stroke stays inside the widget
    // and is not clipped.
    const QRectF circle = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QColor fill = m_color;
    fill.setAlphaF(0.2f);
    painter.setBrush(fill);
    painter.setPen(QPen(m_color, 1.5));
    painter.drawEllipse(circle);
    painter.setPen(m_color);
    // The text size scales with the avatar. A 22-pixel avatar gets 0.45 × 22 = 9.9.
    painter.setFont(CVDesignTokens::zoomedFont(0.45 * m_size, CVDesignTokens::Weight::semibold));
    painter.drawText(rect(), Qt::AlignCenter, m_initial);
}

// With Qt::Popup the frame is its own top-level popup window and closes when the user clicks
// outside it. WA_DeleteOnClose then frees it.
AuthorFilterPopover::AuthorFilterPopover(const QList<BranchAuthor> &authors, const QSet<QString> &selected,
                                         const AppTheme &theme, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_authors(authors), m_selected(selected), m_theme(theme)
{
    setObjectName(QStringLiteral("authorFilterPopover"));
    setAccessibleName(QStringLiteral("Filter by Author"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(240);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    auto *title = new QLabel(QStringLiteral("Filter by Author"), this);
    title->setFont(CVDesignTokens::zoomedFont(11, CVDesignTokens::Weight::semibold));
    header->addWidget(title);
    header->addStretch(1);
    m_clear = new QPushButton(QStringLiteral("Clear"), this);
    m_clear->setObjectName(QStringLiteral("authorFilterClear"));
    m_clear->setAccessibleName(m_clear->text());
    m_clear->setFlat(true);
    m_clear->setFont(CVDesignTokens::zoomedFont(10, CVDesignTokens::Weight::regular));
    m_clear->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; }")
                               .arg(theme.accentColor.color().name()));
    // Clearing goes through the same order as a toggle: update the set, restyle the rows, then
    // emit.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_selected.clear();
        refresh();
        Q_EMIT selectionChanged(m_selected);
    });
    header->addWidget(m_clear);
    column->addLayout(header);
    column->addWidget(ThemeStyle::divider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const BranchAuthor &author : std::as_const(m_authors)) {
        auto *row = new QPushButton(list);
        row->setObjectName(QStringLiteral("authorFilterRow"));
        // refresh reads this accessible name back to decide whether the row is chosen, so it must
        // stay equal to the author name. Two authors with the same name share one entry in the set
        // and toggle together.
        row->setAccessibleName(author.name);
        row->setFlat(true);
        row->setCheckable(true);
        row->setMinimumHeight(34);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 6, 12, 6);
        line->setSpacing(8);
        line->addWidget(new AuthorAvatar(author.email, colorForAuthor(author.name), 22, row));
        auto *name = new QLabel(author.name, row);
        name->setFont(CVDesignTokens::zoomedFont(11, CVDesignTokens::Weight::medium));
        // Like the avatar and the mark, the label ignores the mouse so that the click lands on the
        // row button.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(name);
        line->addStretch(1);
        auto *mark = new QLabel(row);
        mark->setObjectName(QStringLiteral("authorFilterMark"));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(mark);
        // The name is captured by value, so the lambda does not depend on m_authors staying
        // unchanged.
        connect(row, &QPushButton::clicked, this, [this, name = author.name] { toggle(name); });
        rows->addWidget(row);
        m_rows.append(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    scroll->setMaximumHeight(240);
    // The list grows with its rows up to 240 pixels and then scrolls. Three authors give 3 × 34 =
    // 102, and ten give min(240, 340) = 240.
    scroll->setMinimumHeight(std::min(240, int(m_authors.size()) * 34));
    column->addWidget(scroll);
    // Runs once here so that rows chosen in the incoming selection start checked.
    refresh();
}

void AuthorFilterPopover::toggle(const QString &name)
{
    // QSet::remove returns whether the name was there. A name that was present is dropped, and an
    // absent one is added.
    if (!m_selected.remove(name))
        m_selected.insert(name);
    refresh();
    Q_EMIT selectionChanged(m_selected);
}

void AuthorFilterPopover::refresh()
{
    // "Clear" shows only while at least one author is chosen.
    m_clear->setVisible(!m_selected.isEmpty());
    const QColor accent = m_theme.accentColor.color();
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark);
    for (QPushButton *row : std::as_const(m_rows)) {
        const bool chosen = m_selected.contains(row->accessibleName());
        row->setChecked(chosen);
        row->setStyleSheet(chosen ? QStringLiteral("QPushButton { border: none; background: %1; text-align: left; }")
                                        .arg(CVDesignTokens::withOpacity(accent, 0.08).name(QColor::HexArgb))
                                  : QStringLiteral("QPushButton { border: none; background: transparent; }"));
        // Each row has exactly one child named "authorFilterMark", created in the constructor, so
        // the lookup finds it.
        auto *mark = row->findChild<QLabel *>(QStringLiteral("authorFilterMark"));
        mark->setPixmap(SymbolIcon::icon(chosen ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                         chosen ? accent : secondary)
                            .pixmap(12, 12));
    }
}

// Emits closed on every hide, including when the popup closes itself after an outside click.
void AuthorFilterPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

} // namespace corvane

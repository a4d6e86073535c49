/*
 * Builds a fixed-size modal dialog that lists release notes, one section per note in the order
 * given. Each section shows a version heading and a date chip, then up to three bulleted groups of
 * features, improvements and fixes, with empty groups left out. A link to the full release page is
 * added when releasePage can build an acceptable address. Colours come from the theme as rgba()
 * strings, and secondary shades scale the text colour's alpha. The Got it button accepts the
 * dialog.
 */
#include "Views/ReleaseNotes/ReleaseNotesView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "Models/AppTheme.h"
#include "Services/ServiceAddress.h"

namespace corvane {

namespace {

QString css(const QColor &color, double opacity = 1.0)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF() * opacity, 0, 'f', 3);
}

// Plain text, so note contents appear literally and are never read as markup. Wrapping is on here,
// and callers turn it off for bullets and the date.
QLabel *label(const QString &text, int size, bool bold, const QString &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
                         .arg(color)
                         .arg(size)
                         .arg(bold ? 600 : 400));
    return l;
}

} // namespace

// The version is appended directly to the configured prefix with no separator. The result is
// accepted only as a valid http or https address with a host. An unset prefix means no link at
// all.
std::optional<QUrl> ReleaseNotesView::releasePage(const QString &version)
{
    const QString prefix = ServiceAddress::text(ServiceAddress::releasePagePrefixKey);
    if (prefix.isEmpty())
        return std::nullopt;
    const QUrl url(prefix + version, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

ReleaseNotesView::ReleaseNotesView(const QList<ReleaseNote> &notes, const AppTheme &theme, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("releaseNotesSheet"));
    setAccessibleName(QStringLiteral("Release Notes"));
    setWindowTitle(QStringLiteral("Release Notes"));
    setWindowModality(Qt::WindowModal);
    // The size is fixed; notes longer than the dialog scroll inside the scroll area.
    setFixedSize(540, 620);
    const QColor text = theme.editorText.color();
    const QString textColor = css(text);
    const QString secondary = css(text, 0.6);
    const QString accent = css(theme.accentColor.color());
    // The selector is limited to this dialog's object name, so the background does not cascade
    // into child widgets.
    setStyleSheet(QStringLiteral("QDialog#releaseNotesSheet { background: %1; }").arg(css(theme.editorBackground.color())));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *title = label(QStringLiteral("Corvane Hub Release Notes"), 18, true, textColor, this);
    title->setObjectName(QStringLiteral("releaseNotesTitle"));
    title->setContentsMargins(24, 22, 24, 14);
    layout->addWidget(title);
    // Adds a one-pixel line in the text colour at 12% alpha; it is called above and below the
    // scroll area.
    const auto divider = [&] {
        auto *line = new QFrame(this);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(css(text, 0.12)));
        layout->addWidget(line);
    };
    divider();

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("releaseNotesScroll"));
    // Resizable, so the content takes the scroll area's width and the wrapping labels wrap to it
    // rather than scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area and its content widget are transparent, so the dialog's background shows
    // behind the notes.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget(scroll);
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(24, 22, 24, 22);
    sections->setSpacing(28);
    for (const ReleaseNote &note : notes) {
        auto *section = new QWidget(content);
        // The object name includes the version, so each note's section can be looked up
        // separately.
        section->setObjectName(QStringLiteral("releaseSection.") + note.version);
        auto *column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto *headingRow = new QHBoxLayout;
        headingRow->setSpacing(10);
        headingRow->addWidget(label(QStringLiteral("Version ") + note.version, 20, true, textColor, section));
        auto *date = label(note.date, 12, false, secondary, section);
        date->setObjectName(QStringLiteral("releaseDate"));
        date->setWordWrap(false);
        date->setStyleSheet(date->styleSheet() + QStringLiteral("font-family: monospace; background: %1; "
                                                                "border-radius: 5px; padding: 3px 8px;")
                                                     .arg(css(text, 0.08)));
        headingRow->addWidget(date);
        headingRow->addStretch(1);
        column->addLayout(headingRow);
        // Empty item lists add nothing, not even a heading. Each item label takes the row's
        // stretch, so long text wraps beside a bullet aligned to the top.
        const auto group = [&](const QString &groupTitle, const QString &emoji, const QStringList &items) {
            if (items.isEmpty())
                return;
            auto *groupColumn = new QVBoxLayout;
            groupColumn->setSpacing(7);
            auto *heading = label(groupTitle + u' ' + emoji, 14, true, textColor, section);
            heading->setContentsMargins(0, 4, 0, 0);
            groupColumn->addWidget(heading);
            for (const QString &item : items) {
                auto *row = new QHBoxLayout;
                row->setSpacing(8);
                auto *bullet = label(QStringLiteral("•"), 13, false, secondary, section);
                bullet->setWordWrap(false);
                row->addWidget(bullet, 0, Qt::AlignTop);
                row->addWidget(label(item, 13, false, css(text, 0.9), section), 1);
                groupColumn->addLayout(row);
            }
            column->addLayout(groupColumn);
        };
        group(QStringLiteral("New Features"), QStringLiteral("✨"), note.features);
        group(QStringLiteral("Improvements"), QStringLiteral("🙌"), note.improvements);
        group(QStringLiteral("Bug Fixes"), QStringLiteral("🐛"), note.fixes);
        // Without an acceptable release address, the section simply ends after its groups.
        if (const std::optional<QUrl> page = releasePage(note.version)) {
            auto *link = new QLabel(section);
            link->setObjectName(QStringLiteral("releaseLink"));
            link->setAccessibleName(QStringLiteral("Full release notes"));
            link->setTextFormat(Qt::RichText);
            link->setOpenExternalLinks(true);
            // The address is fully encoded and HTML-escaped before it goes into the href, and the
            // label opens it itself through setOpenExternalLinks.
            link->setText(QStringLiteral("<a style='color:%1; text-decoration:none' href='%2'>Full release notes ↗</a>")
                              .arg(accent, page->toString(QUrl::FullyEncoded).toHtmlEscaped()));
            column->addWidget(link);
        }
        sections->addWidget(section);
    }
    // The trailing stretch keeps sections packed at the top when they are shorter than the visible
    // area.
    sections->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    divider();

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(24, 14, 24, 14);
    footer->addStretch(1);
    auto *gotIt = new QPushButton(QStringLiteral("Got it"), this);
    gotIt->setObjectName(QStringLiteral("releaseNotesGotIt"));
    gotIt->setAccessibleName(QStringLiteral("Got it"));
    // As the default button, Enter accepts the dialog from anywhere in it.
    gotIt->setDefault(true);
    gotIt->setStyleSheet(QStringLiteral("QPushButton { color: white; font-weight: 600; background: %1; border: none; "
                                        "border-radius: 7px; padding: 7px 18px; }")
                             .arg(accent));
    connect(gotIt, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(gotIt);
    layout->addLayout(footer);
}

} // namespace corvane

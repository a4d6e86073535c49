/*
 * Builds a settings page inside a scroll area: the constructor makes one vertical column on the
 * scrolled page, addSection appends an optional header label and a framed section with its own
 * vertical row layout, and the static add helpers put rows into a section through rows(). Callers
 * add sections in order, then call finish once. bindToggle keeps a checkbox and a UserDefaults
 * boolean in step in both directions.
 */
#include "Views/Settings/SettingsForm.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "Platform/UserDefaults.h"
#include "Views/Components/CVDesignTokens.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

// The settings window is not zoomed: fixed point sizes.
QFont formFont(double points, W weight = W::regular)
{
    return CVDesignTokens::systemFont(points, weight);
}

} // namespace

SettingsForm::SettingsForm(const QString &objectName, QWidget *parent) : QScrollArea(parent)
{
    setObjectName(objectName);
    setFrameShape(QFrame::NoFrame);
    // The page tracks the viewport's width, and with the horizontal bar off, wrapped labels fold
    // to that width instead of scrolling sideways.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget(this);
    page->setObjectName(objectName + QStringLiteral(".page"));
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(20, 16, 20, 16);
    m_column->setSpacing(6);
    setWidget(page);
    // Both the viewport and the page use the Window role, so the page takes the window colour and
    // sections stand out on AlternateBase.
    viewport()->setBackgroundRole(QPalette::Window);
    page->setBackgroundRole(QPalette::Window);
}

QWidget *SettingsForm::addSection(const QString &header)
{
    if (!header.isEmpty()) {
        auto *title = new QLabel(header, widget());
        title->setFont(formFont(11, W::semibold));
        title->setForegroundRole(QPalette::PlaceholderText);
        // The first item in the column gets no top margin and later headers get 10, so only
        // headers between sections are spaced apart.
        title->setContentsMargins(8, m_column->count() == 0 ? 0 : 10, 0, 2);
        m_column->addWidget(title);
    }
    auto *section = new QFrame(widget());
    section->setFrameShape(QFrame::StyledPanel);
    section->setBackgroundRole(QPalette::AlternateBase);
    section->setAutoFillBackground(true);
    auto *rows = new QVBoxLayout(section);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(6);
    m_column->addWidget(section);
    // Callers pass this frame back to the static helpers, which find its QVBoxLayout through
    // rows().
    return section;
}

void SettingsForm::finish()
{
    // The stretch goes at the end of the column, so this must follow the last addSection; anything
    // added later lands below the stretch.
    m_column->addStretch(1);
}

QVBoxLayout *SettingsForm::rows(QWidget *section)
{
    // The static_cast holds only for a widget made by addSection, whose layout is always a
    // QVBoxLayout.
    return static_cast<QVBoxLayout *>(section->layout());
}

QCheckBox *SettingsForm::addToggle(QWidget *section, const QString &objectName, const QString &title)
{
    auto *toggle = new QCheckBox(title, section);
    toggle->setObjectName(objectName);
    toggle->setAccessibleName(title);
    toggle->setFont(formFont(13));
    rows(section)->addWidget(toggle);
    return toggle;
}

QLabel *SettingsForm::addHelp(QWidget *section, const QString &text, double points)
{
    auto *help = new QLabel(text, section);
    help->setFont(formFont(points));
    help->setForegroundRole(QPalette::PlaceholderText);
    help->setWordWrap(true);
    rows(section)->addWidget(help);
    return help;
}

QLabel *SettingsForm::addError(QWidget *section, const QString &objectName)
{
    auto *error = new QLabel(section);
    error->setObjectName(objectName);
    error->setAccessibleName(QStringLiteral("Error"));
    error->setFont(formFont(11));
    error->setWordWrap(true);
    error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The red is set in a copy of the label's own palette, so the other roles still come from the
    // theme.
    QPalette red = error->palette();
    red.setColor(QPalette::WindowText, QColor(255, 59, 48));
    error->setPalette(red);
    error->hide();
    rows(section)->addWidget(error);
    return error;
}

void SettingsForm::bindToggle(QCheckBox *toggle, const QString &key, bool fallback, bool inverted)
{
    // The checked state is the stored value XOR inverted: with inverted set, a stored false shows
    // as checked.
    const auto refresh = [toggle, key, fallback, inverted] {
        const bool stored = UserDefaults::standard().boolValue(key, fallback);
        // Blocking signals keeps this programmatic setChecked from firing toggled and writing the
        // value straight back to the store.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(stored != inverted);
    };
    refresh();
    // The write applies the same XOR, so the stored value is checked != inverted. With toggle as
    // the context object, the connection ends when the toggle is destroyed.
    QObject::connect(toggle, &QCheckBox::toggled, toggle, [key, inverted](bool on) {
        UserDefaults::standard().setValue(key, on != inverted);
    });
    QObject::connect(&UserDefaults::standard(), &UserDefaults::valueChanged, toggle,
                     [refresh, key](const QString &changed) {
                         // Changes to other keys are ignored; any echo of this toggle's own write
                         // only sets the same state again with signals blocked.
                         if (changed == key)
                             refresh();
                     });
}

} // namespace corvane

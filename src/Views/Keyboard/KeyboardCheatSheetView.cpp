/*
 * Builds a fixed-size panel listing keyboard shortcuts as a two-column grid of cells. There is one
 * cell per action category that has remappable actions, followed by a cell of the caller's input
 * rows. The constructor builds a title with a close button that calls the optional callback, and a
 * scroll area around the grid host. It then fills the grid and refills it each time the store
 * reports changed overrides. rebuild empties the grid completely and lays out every cell again
 * from the store's current chords.
 */
#include "Views/Keyboard/KeyboardCheatSheetView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/FixedPitchFont.h"
#include "Models/Keyboard/KeyAction.h"
#include "ViewModels/KeybindingStore.h"

namespace corvane {

namespace {

// `name` only feeds the object name, while `heading` is shown uppercased. Each row puts a label on
// the left and its chord, in the fixed-pitch font, on the right.
QWidget *makeCell(const QString &heading, const QList<QPair<QString, QString>> &rows, const QString &name)
{
    auto *cell = new QWidget;
    cell->setObjectName(QStringLiteral("cheatSheetCell.") + name);
    auto *layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *title = new QLabel(heading.toUpper(), cell);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(8);
    titleFont.setBold(true);
    title->setFont(titleFont);
    // Disabling the title dims it through the disabled palette.
    title->setEnabled(false);
    layout->addWidget(title);
    for (const auto &[label, chord] : rows) {
        auto *row = new QHBoxLayout;
        auto *labelWidget = new QLabel(label, cell);
        auto *chordWidget = new QLabel(chord, cell);
        chordWidget->setObjectName(QStringLiteral("cheatSheetChord"));
        chordWidget->setAccessibleName(label + QStringLiteral(" chord"));
        chordWidget->setFont(FixedPitchFont::font());
        row->addWidget(labelWidget);
        row->addStretch(1);
        row->addWidget(chordWidget);
        layout->addLayout(row);
    }
    layout->addStretch(1);
    return cell;
}

} // namespace

KeyboardCheatSheetView::KeyboardCheatSheetView(const KeybindingStore &store, std::function<void()> onClose,
                                               InputRows inputRows, QWidget *parent)
    : QWidget(parent), m_store(store), m_inputRows(std::move(inputRows))
{
    setObjectName(QStringLiteral("cheatSheet"));
    setAccessibleName(QStringLiteral("Keyboard Shortcuts"));
    setFixedSize(kSize);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Keyboard Shortcuts"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(13);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("cheatSheetClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    // The callback is moved into the lambda and may be empty, so it is tested before the call.
    connect(close, &QToolButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(close);
    layout->addLayout(header);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("cheatSheetScroll"));
    scroll->setAccessibleName(QStringLiteral("Shortcuts"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_grid = new QWidget(scroll);
    scroll->setWidget(m_grid);
    // No pointer to the layout is kept; rebuild fetches it from the grid host.
    new QGridLayout(m_grid);
    layout->addWidget(scroll, 1);
    // The first fill runs before the store connection is made.
    rebuild();
    connect(&m_store, &KeybindingStore::overridesChanged, this, &KeyboardCheatSheetView::rebuild);
}

KeyboardCheatSheetView::InputRows KeyboardCheatSheetView::agentInputRows()
{
    return {{QStringLiteral("Delete previous word"), QStringLiteral("Alt+Backspace")},
            {QStringLiteral("Delete to line start"), QStringLiteral("Ctrl+Backspace")}};
}

void KeyboardCheatSheetView::rebuild()
{
    // The static cast relies on the QGridLayout the constructor installed on the host.
    auto *grid = static_cast<QGridLayout *>(m_grid->layout());
    // takeAt(0) repeats until the layout is empty. Spacer items have no widget, and deleting the
    // null widget pointer is harmless.
    while (QLayoutItem *item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(20);
    int cell = 0;
    // Cells fill the grid row by row in two columns: cell 0 goes to (0, 0), cell 1 to (0, 1), and
    // cell 2 to (1, 0).
    const auto place = [grid, &cell](QWidget *widget) {
        grid->addWidget(widget, cell / 2, cell % 2, Qt::AlignTop | Qt::AlignLeft);
        ++cell;
    };
    const QList<KeyAction> actions = KeyAction::remappable();
    for (KeyActionCategory category : allKeyActionCategories()) {
        QList<QPair<QString, QString>> rows;
        for (const KeyAction &action : actions) {
            if (action.category() == category)
                rows.append({action.title(), m_store.chord(action).value_or(KeyChord()).glyphs()});
        }
        // A category without remappable actions takes no grid slot.
        if (!rows.isEmpty())
            place(makeCell(rawValue(category), rows, rawValue(category)));
    }
    // The input cell is always placed last, even when the caller passed no rows.
    place(makeCell(rawValue(KeyActionCategory::terminalInput), m_inputRows, QStringLiteral("input")));
}

} // namespace corvane

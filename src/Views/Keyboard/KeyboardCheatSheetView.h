#pragma once

#include <QList>
#include <QPair>
#include <QWidget>

#include <functional>

class QGridLayout;

namespace corvane {

class KeybindingStore;

// Every remappable action with its current chord, grouped by category, then the host's rows of
// terminal input keys. Follows the store while it is open.
class KeyboardCheatSheetView : public QWidget
{
    Q_OBJECT
public:
    using InputRows = QList<QPair<QString, QString>>;
    static constexpr QSize kSize{640, 520};

    KeyboardCheatSheetView(const KeybindingStore &store, std::function<void()> onClose, InputRows inputRows,
                           QWidget *parent = nullptr);

    // The agent terminals' editing keys.
    static InputRows agentInputRows();

private:
    void rebuild();

    const KeybindingStore &m_store;
    InputRows m_inputRows;
    QWidget *m_grid = nullptr;
};

} // namespace corvane

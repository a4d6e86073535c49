#pragma once

#include <QColor>
#include <QWidget>

#include "Models/DiffViewMode.h"

class QToolButton;

namespace corvane {

// The two-segment unified/split switch over the preference "diffViewMode": pressing a segment
// stores its raw value, so every view reading the preference follows.
class DiffViewModeToggle : public QWidget
{
    Q_OBJECT
public:
    explicit DiffViewModeToggle(const QColor &accent, QWidget *parent = nullptr);

    // The stored choice, else the screen's orientation.
    static DiffViewMode current();
    QToolButton *unifiedButton() const { return m_unified; }
    QToolButton *splitButton() const { return m_split; }

Q_SIGNALS:
    void modeChanged(corvane::DiffViewMode mode);

private:
    void refresh();

    QColor m_accent;
    QToolButton *m_unified = nullptr;
    QToolButton *m_split = nullptr;
};

} // namespace corvane

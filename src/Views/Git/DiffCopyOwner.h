#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QUuid>

class QKeyEvent;
class QWidget;

namespace corvane {

// Decides which diff view, if any, answers Ctrl+C. A view claims it when the user selects
// lines in it; while owned, an application event filter takes a plain Ctrl+C typed in the
// window that was active at the claim, unless a text input or a terminal has the focus.
// Main thread.
class DiffCopyOwner : public QObject
{
    Q_OBJECT
public:
    static DiffCopyOwner &shared();

    void claim(const QUuid &id, std::function<void()> copy);
    // Only the current owner's release counts.
    void release(const QUuid &id);
    std::optional<QUuid> current() const { return m_current; }
    bool isFilterInstalled() const { return m_filterInstalled; }

Q_SIGNALS:
    void currentChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handles(const QKeyEvent *event) const;
    // Text inputs, terminals and a diff's character selection keep their own Ctrl+C.
    static bool focusKeepsCopy(const QWidget *focus);

    std::optional<QUuid> m_current;
    std::function<void()> m_copy;
    QPointer<QWidget> m_window;
    bool m_filterInstalled = false;
};

} // namespace corvane

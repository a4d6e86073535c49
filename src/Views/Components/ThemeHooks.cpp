#include "Views/Components/ThemeHooks.h"

#include <algorithm>

#include <QList>
#include <QWidget>

#include "Models/AppTheme.h"

namespace corvane {

namespace {

// A child object of the styled widget: it dies with it, and findChildren reaches it.
class ThemeHook : public QObject
{
    Q_OBJECT
public:
    ThemeHook(QWidget *owner, std::function<void(const AppTheme &)> apply, quint64 order)
        : QObject(owner), m_apply(std::move(apply)), m_order(order)
    {
        setObjectName(QStringLiteral("themeHook"));
    }

    void apply(const AppTheme &theme) const { m_apply(theme); }
    quint64 order() const { return m_order; }

private:
    std::function<void(const AppTheme &)> m_apply;
    quint64 m_order;
};

quint64 nextOrder()
{
    static quint64 order = 0;
    return ++order;
}

} // namespace

void ThemeHooks::bind(QWidget *widget, const AppTheme &theme, std::function<void(const AppTheme &)> apply)
{
    apply(theme);
    new ThemeHook(widget, std::move(apply), nextOrder());
}

void ThemeHooks::restyle(QWidget *root, const AppTheme &theme)
{
    if (!root)
        return;
    QList<ThemeHook *> hooks = root->findChildren<ThemeHook *>();
    // A parent's styling first, as when the tree was built.
    std::sort(hooks.begin(), hooks.end(), [](const ThemeHook *a, const ThemeHook *b) { return a->order() < b->order(); });
    for (const ThemeHook *hook : std::as_const(hooks))
        hook->apply(theme);
    root->update();
    for (QWidget *child : root->findChildren<QWidget *>())
        child->update();
}

} // namespace corvane

#include "ThemeHooks.moc"

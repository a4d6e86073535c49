#include "Views/Components/ZoomHooks.h"

#include <algorithm>
#include <cmath>

#include <QAbstractItemView>
#include <QLayout>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollBar>
#include <QVariant>
#include <QWidget>

namespace corvane {

namespace {

class ZoomHook : public QObject
{
    Q_OBJECT
public:
    ZoomHook(QWidget *owner, std::function<void(double)> apply, quint64 order)
        : QObject(owner), m_apply(std::move(apply)), m_order(order)
    {
        setObjectName(QStringLiteral("zoomHook"));
    }

    void apply(double zoom) const { m_apply(zoom); }
    quint64 order() const { return m_order; }

private:
    std::function<void(double)> m_apply;
    quint64 m_order;
};

quint64 nextOrder()
{
    static quint64 order = 0;
    return ++order;
}

// The size at zoom 1 is kept beside the size last applied: a size the view set since (a font
// made again, a height measured again) was made at the zoom being left and becomes the new base.
struct Base
{
    const char *base;
    const char *applied;
};
constexpr Base kFontBase{"_zoomFontBase", "_zoomFontApplied"};
constexpr Base kHeightBase{"_zoomHeightBase", "_zoomHeightApplied"};

double rescaled(QObject *widget, const Base &keys, double current, double from, double to, double minimum)
{
    const QVariant base = widget->property(keys.base);
    const QVariant applied = widget->property(keys.applied);
    const double atOne = base.isValid() && applied.isValid() && applied.toDouble() == current
                             ? base.toDouble()
                             : current / from;
    const double next = std::max(minimum, atOne * to);
    widget->setProperty(keys.base, atOne);
    widget->setProperty(keys.applied, next);
    return next;
}

void rescaleFont(QWidget *widget, double from, double to)
{
    if (!widget->testAttribute(Qt::WA_SetFont))
        return;
    QFont font = widget->font();
    if (font.pixelSize() > 0) {
        const double next = rescaled(widget, kFontBase, font.pixelSize(), from, to, 1);
        font.setPixelSize(std::max(1, int(std::lround(next))));
        widget->setProperty(kFontBase.applied, double(font.pixelSize()));
    } else if (font.pointSizeF() > 0) {
        font.setPointSizeF(rescaled(widget, kFontBase, font.pointSizeF(), from, to, 1));
    } else {
        return;
    }
    // A widget placed by hand (a placeholder over a field, a floating badge) that was as large
    // as its text stays so; a layout sizes the others.
    QWidget *parent = widget->parentWidget();
    const bool placed = parent && !widget->isWindow() && (!parent->layout() || parent->layout()->indexOf(widget) < 0);
    const bool fitted = placed && widget->size() == widget->sizeHint();
    widget->setFont(font);
    if (fitted)
        widget->adjustSize();
}

// Bars and fields of a fixed height grow with their text; hairlines (dividers, borders) stay.
// Margins and spacings stay: rows a lazy list builds after the step are made with them too.
constexpr int kSmallestScaledHeight = 3;

void rescaleFixedHeight(QWidget *widget, double from, double to)
{
    const int height = widget->minimumHeight();
    if (height != widget->maximumHeight() || height < kSmallestScaledHeight || height >= QWIDGETSIZE_MAX)
        return;
    // A control of a fixed size (an icon button, a dot) keeps its shape.
    if (widget->minimumWidth() == widget->maximumWidth())
        return;
    const int next = std::max(kSmallestScaledHeight, int(std::lround(rescaled(widget, kHeightBase, height, from, to, 1))));
    widget->setProperty(kHeightBase.applied, double(next));
    widget->setFixedHeight(next);
}

} // namespace

void ZoomHooks::bind(QWidget *widget, std::function<void(double)> apply)
{
    new ZoomHook(widget, std::move(apply), nextOrder());
}

void ZoomHooks::rezoom(QWidget *root, double from, double to)
{
    if (!root || from <= 0 || to <= 0 || from == to)
        return;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    // Each item view keeps the row at its top, as far into it as before.
    struct Anchor
    {
        QPointer<QAbstractItemView> view;
        QPersistentModelIndex index;
        double into = 0;
    };
    QList<Anchor> anchors;
    for (QWidget *widget : std::as_const(widgets)) {
        auto *view = qobject_cast<QAbstractItemView *>(widget);
        if (!view || !view->model() || view->verticalScrollBar()->value() == 0)
            continue;
        const QModelIndex top = view->indexAt(QPoint(1, 0));
        const QRect rect = view->visualRect(top);
        if (top.isValid() && rect.height() > 0)
            anchors.append({view, top, double(-rect.top()) / rect.height()});
    }
    for (QWidget *widget : std::as_const(widgets)) {
        rescaleFont(widget, from, to);
        rescaleFixedHeight(widget, from, to);
    }
    QList<ZoomHook *> hooks = root->findChildren<ZoomHook *>();
    std::sort(hooks.begin(), hooks.end(), [](const ZoomHook *a, const ZoomHook *b) { return a->order() < b->order(); });
    for (const ZoomHook *hook : std::as_const(hooks))
        hook->apply(to);
    // Rows measured by the old fonts are measured again; hooks may have made or dropped widgets.
    widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : std::as_const(widgets)) {
        if (auto *view = qobject_cast<QAbstractItemView *>(widget))
            view->doItemsLayout();
        widget->updateGeometry();
        widget->update();
    }
    for (const Anchor &anchor : std::as_const(anchors)) {
        if (!anchor.view || !anchor.index.isValid())
            continue;
        const QRect rect = anchor.view->visualRect(anchor.index);
        QScrollBar *bar = anchor.view->verticalScrollBar();
        bar->setValue(bar->value() + rect.top() + int(std::lround(anchor.into * rect.height())));
    }
}

int ZoomHooks::scaled(int length, double zoom)
{
    return int(std::lround(length * zoom));
}

} // namespace corvane

#include "ZoomHooks.moc"

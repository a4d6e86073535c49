/*
 * Draws the terminal section as a rounded panel that holds a header with split and restart
 * buttons, a bar of workspace chips, and the active workspace's split tree of shell panes.
 * `rebuildTree` walks the active split model's root through `nodeView`. It reuses
 * `ShellPaneWidget`s from `m_panes` by an identity made of the leaf id and its restart token, and
 * it builds every `SplitContainer` and `DividerHandle` anew. A divider drag reports its total
 * offset from the press, and `dividerDragChanged` turns that into per-event fraction changes for
 * the model. `connectModels` moves the signal connections whenever the active workspace changes,
 * and tree rebuilds are deferred to the event loop.
 */
#include "Views/TerminalSectionView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Models/AppTheme.h"
#include "ViewModels/AppState.h"
#include "ViewModels/TerminalSplitModel.h"
#include "ViewModels/TerminalWorkspacesModel.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/ShiftEnterTerminalView.h"
#include "Views/TerminalChrome.h"
#include "Views/ZshTerminalSession.h"
#include "Views/ZshTerminalView.h"

namespace corvane {

using namespace TerminalChrome;

namespace {
// The same inset sets the layout margins and the painted panel rectangle, so the content sits
// inside the rounded panel.
constexpr int kPanelInset = 8;
constexpr double kPanelRadius = 16;
constexpr int kPanePadding = 8;
constexpr double kOutlineRadius = 8;
constexpr double kOutlineWidth = 1.5;

} // namespace

// The outline of the focused pane, drawn over the pane's content.
class PaneOutline : public QWidget
{
    Q_OBJECT
public:
    // Passes mouse events through to the terminal below, so the outline never takes a click.
    explicit PaneOutline(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setColor(const QColor &color)
    {
        if (color != m_color) {
            m_color = color;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A transparent colour, which is what an unfocused pane gets, skips painting entirely.
        if (m_color.alpha() == 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_color, kOutlineWidth));
        p.setBrush(Qt::NoBrush);
        // Inset by 1.5 and stroked inside that edge.
        const double inset = 1.5 + kOutlineWidth / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kOutlineRadius,
                          kOutlineRadius);
    }

private:
    QColor m_color = Qt::transparent;
};

// One shell pane: its header above its terminal, outlined while focused.
class ShellPaneWidget : public QWidget
{
    Q_OBJECT
public:
    ShellPaneWidget(const QUuid &leafId, ZshTerminalSession *session, double zoom,
                    std::function<void()> onFocus, std::function<void()> onClose, QWidget *parent)
        : QWidget(parent), m_leafId(leafId)
    {
        setObjectName(QStringLiteral("shellPane"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        m_header = new QWidget(this);
        m_header->setObjectName(QStringLiteral("shellPaneHeader"));
        m_header->setAttribute(Qt::WA_StyledBackground);
        auto *row = new QHBoxLayout(m_header);
        row->setSpacing(6);
        m_icon = new QLabel(m_header);
        m_title = new ElidedLabel(Qt::ElideMiddle, m_header);
        m_title->setObjectName(QStringLiteral("shellPaneTitle"));
        m_close = iconButton(QStringLiteral("xmark"), tr("Close pane"), QStringLiteral("closePaneButton"),
                             m_header);
        QObject::connect(m_close, &QToolButton::clicked, this, [onClose] { onClose(); });
        row->addWidget(m_icon);
        row->addWidget(m_title, 1);
        row->addSpacing(4);
        row->addWidget(m_close);
        layout->addWidget(m_header);

        m_terminal = new ZshTerminalView(session, zoom, kPanePadding, this);
        layout->addWidget(m_terminal, 1);

        // Created after the header and terminal and raised so it draws over both. `resizeEvent`
        // keeps it covering the whole pane.
        m_outline = new PaneOutline(this);
        m_outline->raise();

        // One watcher is installed on the pane, its header, its title and the session's terminal
        // view, so a press on any of them focuses this leaf.
        auto *watcher = new TerminalChrome::PressWatcher(std::move(onFocus), this);
        installEventFilter(watcher);
        m_header->installEventFilter(watcher);
        m_title->installEventFilter(watcher);
        if (session->terminalView())
            session->terminalView()->installEventFilter(watcher);
        m_watcher = watcher;
        m_session = session;
    }

    ~ShellPaneWidget() override
    {
        // The session's terminal view can outlive this pane while the watcher is its child, so the
        // filter is removed first. `m_session` is a guarded pointer, which skips this when the
        // session is already gone.
        if (m_session && m_session->terminalView())
            m_session->terminalView()->removeEventFilter(m_watcher);
    }

    QUuid leafId() const { return m_leafId; }
    ZshTerminalView *terminal() const { return m_terminal; }
    ElidedLabel *title() const { return m_title; }
    QToolButton *closeButton() const { return m_close; }
    bool isOutlined() const { return m_outlined; }

    void refresh(const QString &title, bool canClose, bool outlined, const AppTheme &theme, double zoom)
    {
        // Header margins scale with zoom; at zoom 1.5 they are 12 and 5 (4.5 rounds up).
        m_header->layout()->setContentsMargins(qRound(8 * zoom), qRound(3 * zoom), qRound(8 * zoom),
                                               qRound(3 * zoom));
        m_header->setStyleSheet(
            QStringLiteral("#shellPaneHeader { %1 }").arg(fill(theme.tabBarBackground.color())));
        styleSymbolLabel(m_icon, QStringLiteral("terminal"), 9, secondary(theme), zoom);
        m_title->setFont(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::regular, false, zoom));
        m_title->setStyleSheet(QStringLiteral("color: %1;").arg(secondary(theme).name(QColor::HexArgb)));
        m_title->setFullText(title);
        styleIconButton(m_close, QStringLiteral("xmark"), 9, secondary(theme), zoom);
        m_close->setVisible(canClose);
        m_outlined = outlined;
        // The outline state is also exposed as a dynamic property, alongside `isOutlined`.
        setProperty("outlined", outlined);
        // A focused pane gets the accent at 70% opacity, and any other pane gets transparent,
        // which `PaneOutline` does not paint.
        m_outline->setColor(outlined ? CVDesignTokens::withOpacity(theme.accentColor.color(), 0.7)
                                     : QColor(Qt::transparent));
        m_terminal->setZoom(zoom);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_outline->setGeometry(rect());
        m_outline->raise();
    }

private:
    QUuid m_leafId;
    QWidget *m_header = nullptr;
    QLabel *m_icon = nullptr;
    ElidedLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    ZshTerminalView *m_terminal = nullptr;
    PaneOutline *m_outline = nullptr;
    QObject *m_watcher = nullptr;
    QPointer<ZshTerminalSession> m_session;
    bool m_outlined = false;
};

// The draggable divider after child `index` of a split.
class DividerHandle : public QWidget
{
    Q_OBJECT
public:
    DividerHandle(TerminalSectionView *section, const QUuid &splitID, int index, SplitAxis axis,
                  std::function<double()> span, int count, QWidget *parent)
        : QWidget(parent), m_section(section), m_splitID(splitID), m_index(index), m_axis(axis),
          m_span(std::move(span)), m_count(count)
    {
        setObjectName(QStringLiteral("splitDivider"));
        setCursor(axis == SplitAxis::horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    void setLineColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Draws a 1 px line centred across the handle's thickness. A horizontal split places
        // children side by side, so its line is vertical.
        if (m_axis == SplitAxis::horizontal)
            p.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), m_color);
        else
            p.fillRect(QRectF(0, height() / 2.0 - 0.5, width(), 1), m_color);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The press is kept in global coordinates, because the handle itself moves as the split
        // relays out during the drag.
        m_pressAt = event->globalPosition();
        m_dragging = false;
        m_pressed = true;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressed)
            return;
        const QPointF moved = event->globalPosition() - m_pressAt;
        // Motion under 1 px from the press is ignored until a drag starts; after that, every move
        // is reported.
        if (!m_dragging && std::hypot(moved.x(), moved.y()) < 1)
            return;
        m_dragging = true;
        // `t` is the total offset from the press along the split axis, not the step since the last
        // event. The section turns it into steps. The span is read live through `m_span`.
        const double t = m_axis == SplitAxis::horizontal ? moved.x() : moved.y();
        m_section->dividerDragChanged(m_splitID, m_index, t, m_span(), m_count);
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // A press released without a drag reports nothing, so a click leaves the section's drag
        // state alone.
        if (m_pressed && m_dragging)
            m_section->dividerDragEnded();
        m_pressed = m_dragging = false;
    }

private:
    TerminalSectionView *m_section;
    QUuid m_splitID;
    int m_index;
    SplitAxis m_axis;
    std::function<double()> m_span;
    int m_count;
    QColor m_color;
    QPointF m_pressAt;
    bool m_pressed = false;
    bool m_dragging = false;
};

// One split node: children sized by the model's shares, dividers between them.
class SplitContainer : public QWidget
{
    Q_OBJECT
public:
    SplitContainer(TerminalSplitModel *model, const QUuid &splitID, SplitAxis axis, int dividerThickness,
                   QWidget *parent)
        : QWidget(parent), m_model(model), m_splitID(splitID), m_axis(axis), m_thickness(dividerThickness)
    {
        setObjectName(QStringLiteral("shellSplit"));
    }

    // Takes the widgets and reparents them here. The caller shows them afterwards, since
    // reparenting hides a widget.
    void setChildren(QList<QWidget *> children, QList<DividerHandle *> dividers)
    {
        m_children = std::move(children);
        m_dividers = std::move(dividers);
        for (QWidget *w : std::as_const(m_children))
            w->setParent(this);
        for (QWidget *w : std::as_const(m_dividers))
            w->setParent(this);
    }

    // The length left for children after the dividers. For example, a width of 805 with 3 children
    // and 5 px dividers gives 795. It never goes below zero.
    double span() const
    {
        const int count = int(m_children.size());
        const double total = m_axis == SplitAxis::horizontal ? width() : height();
        return std::max(0.0, total - m_thickness * (count - 1));
    }

    // Does nothing with no children or once the model is gone, since `m_model` is a guarded
    // pointer.
    void relayout()
    {
        const int count = int(m_children.size());
        if (count == 0 || !m_model)
            return;
        // A missing share reads as zero through `value`.
        const QList<double> shares = m_model->fractions(m_splitID, count);
        const double s = span();
        double position = 0;
        // Position is carried as a double and each edge is rounded on its own, so sizes leave no
        // gaps and end at the far edge. With span 795, shares 0.5/0.25/0.25 and 5 px dividers, the
        // children get 0–398, 403–601 and 606–805, with dividers at 398 and 601.
        for (int i = 0; i < count; ++i) {
            const double size = s * shares.value(i);
            const int from = qRound(position);
            const int to = qRound(position + size);
            if (m_axis == SplitAxis::horizontal)
                m_children[i]->setGeometry(from, 0, to - from, height());
            else
                m_children[i]->setGeometry(0, from, width(), to - from);
            position += size;
            if (i < m_dividers.size()) {
                const int d = qRound(position);
                if (m_axis == SplitAxis::horizontal)
                    m_dividers[i]->setGeometry(d, 0, m_thickness, height());
                else
                    m_dividers[i]->setGeometry(0, d, width(), m_thickness);
                position += m_thickness;
            }
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }

private:
    QPointer<TerminalSplitModel> m_model;
    QUuid m_splitID;
    SplitAxis m_axis;
    int m_thickness;
    QList<QWidget *> m_children;
    QList<DividerHandle *> m_dividers;
};

TerminalSectionView::TerminalSectionView(AppState &appState, int dividerThickness, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_dividerThickness(dividerThickness)
{
    // Runs before any session is requested from a model, which `rebuildTree` does at the end of
    // this constructor.
    ZshTerminalSession::installFactory();
    setObjectName(QStringLiteral("terminalSection"));
    // Leaves everything outside the painted rounded panel see-through.
    setAttribute(Qt::WA_TranslucentBackground);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kPanelInset, kPanelInset, kPanelInset, kPanelInset);
    outer->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("terminalSectionHeader"));
    auto *header = new QHBoxLayout(m_header);
    header->setSpacing(8);
    m_headerIcon = new QLabel(m_header);
    m_headerTitle = new QLabel(tr("Terminal"), m_header);
    m_badge = new QLabel(m_header);
    m_badge->setObjectName(QStringLiteral("repoBadge"));
    header->addWidget(m_headerIcon);
    header->addWidget(m_headerTitle);
    header->addWidget(m_badge);
    header->addStretch(1);
    // Each button calls `model()` when it is clicked, so it acts on whichever workspace is active
    // at that moment.
    m_headerButtons =
        addHeaderButtons(header, m_header, this,
                         {{"rectangle.split.2x1", tr("Split right (%1)").arg(QStringLiteral("Ctrl+D")),
                           "splitRightButton", [this] { model()->splitFocused(SplitAxis::horizontal); }},
                          {"rectangle.split.1x2", tr("Split down (%1)").arg(QStringLiteral("Ctrl+Shift+D")),
                           "splitDownButton", [this] { model()->splitFocused(SplitAxis::vertical); }},
                          {"arrow.counterclockwise", tr("Restart focused terminal"), "restartTerminalButton",
                           [this] { model()->restart(model()->activeLeafID()); }}});
    outer->addWidget(m_header);

    // Adds a 1 px separator and records it in `m_lines` so `restyle` can recolour it.
    auto line = [this, outer] {
        auto *l = new QWidget(this);
        l->setFixedHeight(1);
        l->setAttribute(Qt::WA_StyledBackground);
        m_lines.append(l);
        outer->addWidget(l);
    };
    line();

    m_tabBar = new QWidget(this);
    m_tabBar->setObjectName(QStringLiteral("terminalWorkspaceBar"));
    m_tabBar->setAttribute(Qt::WA_StyledBackground);
    auto *bar = new QHBoxLayout(m_tabBar);
    bar->setSpacing(6);
    m_chips = new ChipStrip(m_tabBar);
    bar->addWidget(m_chips, 1);
    bar->addSpacing(8);
    m_addWorkspaceButton = iconButton(QStringLiteral("plus"), tr("New workspace"),
                                      QStringLiteral("newWorkspaceButton"), m_tabBar);
    connect(m_addWorkspaceButton, &QToolButton::clicked, this, [this] { wsModel()->add(); });
    bar->addWidget(m_addWorkspaceButton);
    outer->addWidget(m_tabBar);
    line();

    m_treeHost = new QWidget(this);
    m_treeHost->setObjectName(QStringLiteral("terminalTree"));
    m_treeLayout = new QVBoxLayout(m_treeHost);
    m_treeLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_treeHost, 1);

    connect(&m_appState, &AppState::currentThemeChanged, this, [this] { restyle(); });
    connect(&m_appState, &AppState::zoomLevelChanged, this, [this] { restyle(); });
    connect(&m_appState, &AppState::currentRepoPathChanged, this, [this] { refreshHeader(); });
    // A change to the workspace list only reconnects and redraws the chips. The tree is rebuilt
    // only when the active workspace changes.
    connect(wsModel(), &TerminalWorkspacesModel::workspacesChanged, this, [this] {
        connectModels();
        refreshTabBar();
    });
    connect(wsModel(), &TerminalWorkspacesModel::activeIDChanged, this, [this] {
        connectModels();
        refreshTabBar();
        scheduleRebuild();
    });
    // Connects before the first restyle and rebuild so later model signals reach this view.
    connectModels();
    restyle();
    rebuildTree();
}

TerminalSectionView::~TerminalSectionView()
{
    // Hand every terminal back to its session before the widgets go.
    qDeleteAll(m_panes);
    // The panes are deleted right away, not later, so each pane's destructor runs while its
    // session's terminal view still exists.
    m_panes.clear();
}

TerminalWorkspacesModel *TerminalSectionView::wsModel() const
{
    return m_appState.getTerminalWorkspacesModel();
}

TerminalSplitModel *TerminalSectionView::model() const
{
    return wsModel()->active();
}

QWidget *TerminalSectionView::paneWidget(const QUuid &leafId) const
{
    return m_panes.value(paneIdentity(leafId));
}

QString TerminalSectionView::paneIdentity(const QUuid &leafId) const
{
    // A leaf whose restart token changes gets a new identity, so `rebuildTree` drops its old pane
    // and builds a new one with a new session view. A leaf without a token uses 0.
    return containerIdentity(leafId, model()->restartTokens().value(leafId, 0));
}

void TerminalSectionView::connectModels()
{
    TerminalSplitModel *active = model();
    // Reconnects only when the active model has changed, so repeated calls for the same workspace
    // add no duplicates.
    if (m_connectedModel != active) {
        // Drops every connection to the workspace left behind, its chip's
        // title included: that one is made again below.
        if (m_connectedModel)
            disconnect(m_connectedModel, nullptr, this, nullptr);
        m_connectedModel = active;
        connect(active, &TerminalSplitModel::rootChanged, this, &TerminalSectionView::scheduleRebuild);
        connect(active, &TerminalSplitModel::restartTokensChanged, this,
                &TerminalSectionView::scheduleRebuild);
        // A weight change only moves existing children and dividers, with no rebuild.
        connect(active, &TerminalSplitModel::weightsChanged, this, [this] {
            for (SplitContainer *split : m_treeHost->findChildren<SplitContainer *>())
                split->relayout();
        });
        connect(active, &TerminalSplitModel::activeLeafIDChanged, this, &TerminalSectionView::refreshPanes);
        connect(active, &TerminalSplitModel::titlesChanged, this, &TerminalSectionView::refreshPanes);
    }
    // Chips show every workspace's focused title.
    for (const TerminalWorkspacesModel::Workspace &w : wsModel()->workspaces()) {
        // Runs on every call. `Qt::UniqueConnection` keeps a workspace that is already connected
        // from getting a second connection.
        connect(w.model, &TerminalSplitModel::activeTitleChanged, this, &TerminalSectionView::refreshTabBar,
                Qt::UniqueConnection);
    }
}

void TerminalSectionView::scheduleRebuild()
{
    // Deferred: the button or shell that changed the tree may still be on the stack.
    if (m_rebuildPending)
        return;
    // Several signals in one event-loop turn lead to a single rebuild.
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuildTree();
    });
}

void TerminalSectionView::rebuildTree()
{
    // `nodeView` fills `kept` with every pane the new tree uses. Panes it did not reach are hidden
    // and deleted later.
    QHash<QString, ShellPaneWidget *> kept;
    QWidget *tree = nodeView(model()->root(), kept);
    for (auto it = m_panes.cbegin(); it != m_panes.cend(); ++it) {
        if (!kept.contains(it.key())) {
            it.value()->hide();
            it.value()->deleteLater();
        }
    }
    m_panes = kept;
    // The new tree takes its place first, so kept panes leave the old splits
    // before those are deleted.
    QPointer<QWidget> old = m_tree;
    m_tree = tree;
    m_treeLayout->addWidget(tree);
    tree->show();
    // When the old root was a single pane that the new tree still uses, that widget is reused and
    // must not be deleted.
    const bool oldIsKeptPane = old && std::find(kept.cbegin(), kept.cend(), old.data()) != kept.cend();
    if (old && old != tree && !oldIsKeptPane) {
        m_treeLayout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    refreshPanes();
}

QWidget *TerminalSectionView::nodeView(const TerminalNode &node, QHash<QString, ShellPaneWidget *> &kept)
{
    // A leaf reuses the pane stored under its identity, or creates one with a session made for the
    // current theme, zoom and repository path.
    if (!node.isSplit()) {
        const QUuid leafId = node.id;
        const QString identity = paneIdentity(leafId);
        ShellPaneWidget *pane = m_panes.value(identity);
        if (!pane) {
            auto *session = qobject_cast<ZshTerminalSession *>(model()->session(
                leafId, m_appState.currentTheme(), m_appState.zoomLevel(), m_appState.currentRepoPath()));
            // The focus and close callbacks hold a guarded pointer to the model that owned the
            // leaf. After a workspace switch they still act on that model, and once it is
            // destroyed they do nothing.
            const QPointer<TerminalSplitModel> owner = model();
            pane = new ShellPaneWidget(
                leafId, session, m_appState.zoomLevel(),
                [owner, leafId] {
                    if (owner)
                        owner->focus(leafId);
                },
                [owner, leafId] {
                    if (owner)
                        owner->close(leafId);
                },
                nullptr);
        }
        kept.insert(identity, pane);
        return pane;
    }
    // Split containers are never reused: each rebuild makes new ones, and only panes carry over.
    auto *split = new SplitContainer(model(), node.id, node.axis, m_dividerThickness, nullptr);
    QList<QWidget *> children;
    QList<DividerHandle *> dividers;
    const int count = int(node.children.size());
    for (int i = 0; i < count; ++i) {
        children.append(nodeView(node.children[size_t(i)], kept));
        if (i + 1 < count) {
            // A split with n children gets n − 1 dividers. Each divider reads the live span of its
            // split, which becomes its parent, so the split outlives the lambda.
            auto *divider = new DividerHandle(
                this, node.id, i, node.axis, [split] { return split->span(); }, count, nullptr);
            divider->setLineColor(CVDesignTokens::withOpacity(secondary(m_appState.currentTheme()), 0.18));
            dividers.append(divider);
        }
    }
    split->setChildren(children, dividers);
    // Reparenting in `setChildren` hides each widget, so both lists are shown again.
    for (QWidget *w : std::as_const(children))
        w->show();
    for (QWidget *w : std::as_const(dividers))
        w->show();
    return split;
}

void TerminalSectionView::refreshHeader()
{
    const AppTheme &theme = m_appState.currentTheme();
    const double zoom = m_appState.zoomLevel();
    m_header->layout()->setContentsMargins(qRound(12 * zoom), qRound(8 * zoom), qRound(12 * zoom),
                                           qRound(8 * zoom));
    styleSymbolLabel(m_headerIcon, QStringLiteral("terminal.fill"), 11, theme.accentColor.color(), zoom);
    m_headerTitle->setFont(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::medium, false, zoom));
    styleRepoBadge(m_badge, m_appState.currentRepoPath(), theme, zoom);
    for (QToolButton *button : std::as_const(m_headerButtons))
        styleIconButton(button, button->property("symbol").toString(), 11, secondary(theme), zoom);
}

void TerminalSectionView::refreshTabBar()
{
    const AppTheme &theme = m_appState.currentTheme();
    const double zoom = m_appState.zoomLevel();
    m_tabBar->layout()->setContentsMargins(qRound(12 * zoom), qRound(4 * zoom), qRound(12 * zoom),
                                           qRound(4 * zoom));
    m_tabBar->setStyleSheet(
        QStringLiteral("#terminalWorkspaceBar { %1 }").arg(fill(theme.tabBarBackground.color())));
    styleIconButton(m_addWorkspaceButton, QStringLiteral("plus"), 11, secondary(theme), zoom);

    // Every chip is rebuilt from scratch, so titles, the active marker and close buttons always
    // match the model.
    m_chips->clear();
    const auto &workspaces = wsModel()->workspaces();
    for (qsizetype index = 0; index < workspaces.size(); ++index) {
        const QUuid id = workspaces[index].id;
        const bool active = id == wsModel()->activeID();
        const ChipStrip::Chip chip =
            m_chips->addChip(QStringLiteral("workspaceChip"), workspaces[index].model->activeTitle(), active,
                             theme, zoom, [this, id] { wsModel()->switchTo(id); });
        // Workspace numbers start at 1. The label passes presses to the chip's watcher, so
        // clicking the number also switches to that workspace.
        auto *number = new QLabel(QString::number(index + 1), chip.widget);
        number->setObjectName(QStringLiteral("workspaceNumber"));
        number->setFont(CVDesignTokens::systemFont(9, CVDesignTokens::Weight::medium, false, zoom));
        number->setStyleSheet(
            QStringLiteral("color: %1;")
                .arg((active ? theme.accentColor.color() : secondary(theme)).name(QColor::HexArgb)));
        number->installEventFilter(chip.pressWatcher);
        chip.row->insertWidget(0, number);
        // Close buttons appear only while the workspaces model allows closing.
        if (wsModel()->canClose()) {
            QToolButton *close = m_chips->addCloseButton(chip, tr("Close workspace"),
                                                         QStringLiteral("closeWorkspaceButton"), theme, zoom);
            connect(close, &QToolButton::clicked, this, [this, id] { wsModel()->close(id); });
        }
    }
}

void TerminalSectionView::refreshPanes()
{
    TerminalSplitModel *m = model();
    const AppTheme &theme = m_appState.currentTheme();
    const double zoom = m_appState.zoomLevel();
    for (ShellPaneWidget *pane : std::as_const(m_panes)) {
        const QUuid id = pane->leafId();
        const bool isActive = id == m->activeLeafID();
        // A pane is outlined only while it is focused and the workspace can close panes. Otherwise
        // the close buttons are hidden and no pane is outlined. A leaf without a title shows
        // "zsh".
        pane->refresh(m->titles().value(id, QStringLiteral("zsh")), m->canClose(), isActive && m->canClose(),
                      theme, zoom);
    }
}

void TerminalSectionView::restyle()
{
    const AppTheme &theme = m_appState.currentTheme();
    for (QWidget *l : std::as_const(m_lines))
        l->setStyleSheet(
            QStringLiteral("background-color: %1;").arg(theme.borderSubtle().name(QColor::HexArgb)));
    // Dividers are recoloured here as well, because those made before a theme change keep their
    // old colour.
    for (DividerHandle *d : m_treeHost->findChildren<DividerHandle *>())
        d->setLineColor(CVDesignTokens::withOpacity(secondary(theme), 0.18));
    refreshHeader();
    refreshTabBar();
    refreshPanes();
    update();
}

void TerminalSectionView::dividerDragChanged(const QUuid &splitID, int index, double translation, double span,
                                             int count)
{
    // A zero span would make the division below meaningless, so the event is ignored.
    if (span <= 0)
        return;
    // Converts the total offset into a share of the span since the previous event. With span 800,
    // offsets of 40 and then 60 give deltas of 0.05 and 0.025.
    const double delta = (translation - m_lastDragTranslation) / span;
    m_lastDragTranslation = translation;
    model()->adjustFraction(splitID, index, delta, count);
}

void TerminalSectionView::dividerDragEnded()
{
    // Resets the offset so the next drag starts from its own press.
    m_lastDragTranslation = 0;
}

void TerminalSectionView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(kPanelInset, kPanelInset, -kPanelInset, -kPanelInset);
    QPainterPath path;
    path.addRoundedRect(panel, kPanelRadius, kPanelRadius);
    p.fillPath(path, panelMaterial(m_appState.currentTheme()));
    // Outlines the panel with a 0.5 px white stroke at alpha 20 (0.08 × 255, rounded).
    p.setPen(QPen(QColor(255, 255, 255, qRound(0.08 * 255)), 0.5));
    p.drawPath(path);
}

} // namespace corvane

#include "TerminalSectionView.moc"

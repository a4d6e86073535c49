/*
 * Builds the bottom terminal panel: a drag handle on top, a header with tab chips and actions, an
 * optional bar that offers to cd into an agent's folder, and a stack holding one terminal view per
 * tab. TerminalTabsModel owns the tabs and their sessions. Its tabsChanged, restartTokensChanged
 * and activeTabIDChanged signals drive syncTerminals, and its titlesChanged signal drives
 * refreshHeader. syncTerminals keys each container by tab id plus restart token, so a restarted
 * tab gets a fresh view. Height changes are only reported through terminalHeightChanged. The offer
 * is decided once, in the constructor.
 */
#include "Views/WorkflowTerminalView.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/TextTools.h"
#include "Platform/UserDefaults.h"
#include "Platform/Widgets/TerminalView.h"
#include "ViewModels/TerminalTabsModel.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/TerminalChrome.h"
#include "Views/ZshTerminalSession.h"
#include "Views/ZshTerminalView.h"

namespace corvane {

using namespace TerminalChrome;

namespace {
// Fixed height of the drag strip, which takes no zoom into account.
constexpr int kHandleHeight = 4;
constexpr int kPanePadding = 8;

// HexArgb keeps the alpha channel, so colours made with withOpacity keep their transparency in
// style sheets and rich text.
QString css(const QColor &color)
{
    return color.name(QColor::HexArgb);
}
} // namespace

// The strip along the panel's top edge that resizes it.
class PanelResizeHandle : public QWidget
{
    Q_OBJECT
public:
    explicit PanelResizeHandle(WorkflowTerminalView *panel) : QWidget(panel), m_panel(panel)
    {
        setObjectName(QStringLiteral("terminalResizeHandle"));
        setFixedHeight(kHandleHeight);
        setCursor(Qt::SizeVerCursor);
    }
    // Set by refreshHeader from the theme's accent and used to tint the strip while dragging.
    QColor accent;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // While a drag is under way the whole strip is tinted with the accent at half opacity.
        if (m_panel->isDragging())
            p.fillRect(rect(), CVDesignTokens::withOpacity(accent, 0.5));
        QPainterPath grip;
        // A 36 × 3 grip centred in the strip: with width 400 and height 4 it starts at x 182 and y
        // 0.5. Its alpha is qRound(76.5), which is 77.
        grip.addRoundedRect(QRectF(width() / 2.0 - 18, (height() - 3) / 2.0, 36, 3), 2, 2);
        p.fillPath(grip, QColor(128, 128, 128, qRound(0.3 * 255)));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Uses global coordinates because the panel, and this strip with it, moves as the height
        // changes, so local positions would shift under the cursor.
        m_lastY = event->globalPosition().y();
        m_pressed = true;
        m_moved = false;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressed)
            return;
        const double y = event->globalPosition().y();
        // Movements of less than a pixel before the first real move are ignored, so a plain click
        // never starts a resize. Once moving, every delta is forwarded.
        if (!m_moved && std::abs(y - m_lastY) < 1)
            return;
        m_moved = true;
        m_panel->dragResize(y - m_lastY);
        m_lastY = y;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // Only a press that actually moved ends a drag, since only dragResize sets the dragging
        // flag.
        if (m_pressed && m_moved)
            m_panel->endDragResize();
        m_pressed = false;
        update();
    }

private:
    WorkflowTerminalView *m_panel;
    double m_lastY = 0;
    bool m_pressed = false;
    bool m_moved = false;
};

WorkflowTerminalView::WorkflowTerminalView(const QString &activeRepo, const AppTheme &theme,
                                           double terminalHeight, double zoom, AgentOffer agentOffer,
                                           QWidget *parent)
    : QWidget(parent), m_activeRepo(activeRepo), m_theme(theme), m_terminalHeight(terminalHeight),
      m_zoom(zoom), m_agentOffer(std::move(agentOffer)), m_model(new TerminalTabsModel(this))
{
    // The session factory is installed before syncTerminals below asks the model for sessions.
    ZshTerminalSession::installFactory();
    setObjectName(QStringLiteral("workflowTerminal"));
    setAttribute(Qt::WA_StyledBackground);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *handle = new PanelResizeHandle(this);
    m_handle = handle;
    column->addWidget(handle);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("workflowTerminalHeader"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    auto *header = new QHBoxLayout(m_header);
    header->setSpacing(8);
    m_headerIcon = new QLabel(m_header);
    m_badge = new QLabel(m_header);
    m_badge->setObjectName(QStringLiteral("repoBadge"));
    header->addWidget(m_headerIcon);
    header->addWidget(m_badge);
    m_chips = new ChipStrip(m_header);
    header->addWidget(m_chips, 1);
    header->addSpacing(8);
    m_headerButtons = addHeaderButtons(
        header, m_header, this,
        {{"plus", tr("New terminal tab"), "newTerminalTabButton", [this] { m_model->addTab(); }},
         {"arrow.counterclockwise", tr("Restart active tab"), "restartTabButton",
          [this] { m_model->restartActive(); }},
         {"xmark", tr("Close terminal"), "closeTerminalButton", [this] { Q_EMIT hideRequested(); }}});
    column->addWidget(m_header);

    m_offerBar = new QWidget(this);
    m_offerBar->setObjectName(QStringLiteral("agentDirectoryBar"));
    m_offerBar->setAttribute(Qt::WA_StyledBackground);
    m_offerBar->setToolTip(tr("The terminal opened in the repo root; this agent is working somewhere else."));
    auto *offer = new QHBoxLayout(m_offerBar);
    offer->setSpacing(8);
    m_offerIcon = new QLabel(m_offerBar);
    m_offerText = new QLabel(m_offerBar);
    m_offerText->setObjectName(QStringLiteral("agentDirectoryText"));
    m_offerText->setTextFormat(Qt::RichText);
    m_offerYes = new QToolButton(m_offerBar);
    m_offerYes->setObjectName(QStringLiteral("offerYesButton"));
    m_offerYes->setText(QStringLiteral("Y"));
    m_offerYes->setAccessibleName(tr("Open there"));
    m_offerNo = new QToolButton(m_offerBar);
    m_offerNo->setObjectName(QStringLiteral("offerNoButton"));
    m_offerNo->setText(QStringLiteral("N"));
    m_offerNo->setAccessibleName(tr("Stay"));
    m_offerOptions = iconButton(QStringLiteral("chevron.down"), tr("Options"),
                                QStringLiteral("offerOptionsButton"), m_offerBar);
    auto *menu = new QMenu(m_offerOptions);
    menu->setObjectName(QStringLiteral("offerOptionsMenu"));
    menu->setAccessibleName(tr("Options"));
    QAction *skip = menu->addAction(tr("Don't ask again"));
    connect(skip, &QAction::triggered, this, &WorkflowTerminalView::skipOffersFromNowOn);
    // The menu pops up with its bottom at the button's top-left corner, so it opens upward from
    // the bottom panel.
    connect(m_offerOptions, &QToolButton::clicked, this, [this, menu] {
        menu->popup(m_offerOptions->mapToGlobal(QPoint(0, 0)) - QPoint(0, menu->sizeHint().height()));
    });
    for (QToolButton *b : {m_offerYes, m_offerNo}) {
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
        hoverBrighten(b, 0.08, 1.0);
    }
    connect(m_offerYes, &QToolButton::clicked, this, [this] {
        // The buttons only show while an offer exists, but the guard keeps a stray click from
        // dereferencing an empty optional.
        if (m_offer)
            acceptOffer(*m_offer);
    });
    connect(m_offerNo, &QToolButton::clicked, this, &WorkflowTerminalView::dismissOffer);
    offer->addWidget(m_offerIcon);
    offer->addWidget(m_offerText);
    offer->addStretch(1);
    offer->addSpacing(8);
    offer->addWidget(m_offerYes);
    offer->addWidget(m_offerNo);
    offer->addWidget(m_offerOptions);
    column->addWidget(m_offerBar);

    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("workflowTerminalArea"));
    m_stack = new QStackedLayout(area);
    column->addWidget(area, 1);

    // The model calls this when it wants the panel closed, for example after its last tab goes.
    m_model->onPanelShouldClose = [this] { Q_EMIT hideRequested(); };
    connect(m_model, &TerminalTabsModel::tabsChanged, this, &WorkflowTerminalView::syncTerminals);
    connect(m_model, &TerminalTabsModel::restartTokensChanged, this, &WorkflowTerminalView::syncTerminals);
    connect(m_model, &TerminalTabsModel::activeTabIDChanged, this, &WorkflowTerminalView::syncTerminals);
    connect(m_model, &TerminalTabsModel::titlesChanged, this, &WorkflowTerminalView::refreshHeader);

    // The offer is worked out once, when the panel is shown.
    if (!UserDefaults::standard().boolValue(kSkipAgentDirOfferKey, false) && m_agentOffer) {
        // The offer is dropped unless its URL is an absolute, existing folder, and the skip
        // setting suppresses it entirely.
        m_offer = m_agentOffer();
        if (m_offer && !isOfferableFolder(m_offer->url.toLocalFile()))
            m_offer.reset();
    }
    // syncTerminals already refreshes the header; the extra call is harmless because refreshHeader
    // rebuilds everything from scratch.
    syncTerminals();
    refreshHeader();
    refreshOfferBar();
}

WorkflowTerminalView::~WorkflowTerminalView()
{
    // The containers hand their terminals back before the model releases the sessions.
    qDeleteAll(m_terminals);
    m_terminals.clear();
}

QString WorkflowTerminalView::identity(const QUuid &tab) const
{
    // A tab with no restart token counts as token 0. Restarting changes the token and so the
    // identity, which makes syncTerminals build a new container and drop the old one.
    return containerIdentity(tab, m_model->restartTokens().value(tab, 0));
}

void WorkflowTerminalView::setActiveRepo(const QString &activeRepo)
{
    if (activeRepo == m_activeRepo)
        return;
    m_activeRepo = activeRepo;
    refreshHeader();
}

void WorkflowTerminalView::setTheme(const AppTheme &theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    refreshHeader();
    refreshOfferBar();
}

void WorkflowTerminalView::setZoom(double zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    // Zoom is pushed into each live terminal, and both bars are restyled because their margins and
    // fonts scale with it.
    for (ZshTerminalView *t : std::as_const(m_terminals))
        t->setZoom(zoom);
    refreshHeader();
    refreshOfferBar();
}

void WorkflowTerminalView::setTerminalHeight(double height)
{
    if (height == m_terminalHeight)
        return;
    m_terminalHeight = height;
    // Only the value and the signal change here; the widget sets no size of its own.
    Q_EMIT terminalHeightChanged(height);
}

void WorkflowTerminalView::dragResize(double dy)
{
    m_isDragging = true;
    // The handle is on the top edge, so moving up grows the panel: a drag of −20 turns 300 into
    // 320, clamped to the allowed range.
    setTerminalHeight(std::clamp(m_terminalHeight - dy, kMinimumHeight, kMaximumHeight));
    m_handle->update();
}

void WorkflowTerminalView::endDragResize()
{
    m_isDragging = false;
    m_handle->update();
}

void WorkflowTerminalView::syncTerminals()
{
    QHash<QString, ZshTerminalView *> kept;
    for (const QUuid &tab : m_model->tabs()) {
        const QString key = identity(tab);
        // take() removes each still-wanted container, so whatever remains in m_terminals
        // afterwards belongs to closed or restarted tabs.
        ZshTerminalView *terminal = m_terminals.take(key);
        if (!terminal) {
            auto *session =
                qobject_cast<ZshTerminalSession *>(m_model->session(tab, m_theme, m_zoom, m_activeRepo));
            // A tab whose session is missing or not a zsh session gets no container and is
            // skipped.
            if (!session)
                continue;
            terminal = new ZshTerminalView(session, m_zoom, kPanePadding);
            terminal->setObjectName(QStringLiteral("tabTerminal-") + key);
            m_stack->addWidget(terminal);
        }
        kept.insert(key, terminal);
    }
    // Tabs that were closed or restarted lose their container.
    for (ZshTerminalView *gone : std::as_const(m_terminals)) {
        // The widget is removed and hidden now, but deleted later, in case this runs from one of
        // its own signals.
        m_stack->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_terminals = kept;
    // If the active tab has no container, the stack keeps showing whatever page it had.
    if (ZshTerminalView *active = m_terminals.value(identity(m_model->activeTabID())))
        m_stack->setCurrentWidget(active);
    refreshHeader();
}

void WorkflowTerminalView::refreshHeader()
{
    const double z = m_zoom;
    static_cast<PanelResizeHandle *>(m_handle)->accent = m_theme.accentColor.color();
    // Margins scale with zoom: at 1.25 they become 15 horizontally and 8 vertically, since 7.5
    // rounds up.
    m_header->layout()->setContentsMargins(qRound(12 * z), qRound(6 * z), qRound(12 * z), qRound(6 * z));
    m_header->setStyleSheet(
        QStringLiteral("#workflowTerminalHeader { %1 }").arg(fill(m_theme.tabBarBackground.color())));
    styleSymbolLabel(m_headerIcon, QStringLiteral("terminal.fill"), 11, m_theme.accentColor.color(), z);
    styleRepoBadge(m_badge, m_activeRepo, m_theme, z);
    for (QToolButton *button : std::as_const(m_headerButtons))
        styleIconButton(button, button->property("symbol").toString(), 11, secondary(m_theme), z);

    // Chips are cleared and rebuilt on every refresh, so the lambdas below always capture current
    // tab ids.
    m_chips->clear();
    for (const QUuid &tab : m_model->tabs()) {
        const ChipStrip::Chip chip =
            m_chips->addChip(QStringLiteral("terminalTabChip"), m_model->title(tab),
                             tab == m_model->activeTabID(), m_theme, z, [this, tab] { m_model->focus(tab); });
        QToolButton *close =
            m_chips->addCloseButton(chip, tr("Close tab"), QStringLiteral("closeTabButton"), m_theme, z);
        connect(close, &QToolButton::clicked, this, [this, tab] {
            // When the model's close reports true, the panel asks to be hidden instead of staying
            // up.
            if (m_model->close(tab))
                Q_EMIT hideRequested();
        });
    }
}

void WorkflowTerminalView::refreshOfferBar()
{
    // With no offer the bar is hidden and no styling work is done.
    m_offerBar->setVisible(m_offer.has_value());
    if (!m_offer)
        return;
    const double z = m_zoom;
    const QColor text = m_theme.editorText.color();
    m_offerBar->layout()->setContentsMargins(qRound(12 * z), qRound(6 * z), qRound(12 * z), qRound(6 * z));
    m_offerBar->setStyleSheet(QStringLiteral("#agentDirectoryBar { %1 }")
                                  .arg(fill(CVDesignTokens::withOpacity(m_theme.accentColor.color(), 0.08))));
    styleSymbolLabel(m_offerIcon, QStringLiteral("arrow.turn.down.right"), 10, m_theme.accentColor.color(),
                     z);
    const QString path = m_offer->url.toLocalFile();
    // Only the last path segment is shown: "/a/b/repo" gives "repo". A path with no slash gives
    // lastIndexOf −1 and shows the whole string.
    const QString folder = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int size = qRound(11 * z);
    // Each dynamic part is HTML-escaped because the label renders rich text, so a name containing
    // "<" shows literally.
    m_offerText->setText(
        QStringLiteral(
            "<span style=\"font-size:%1px; color:%2\">%3</span>"
            "<span style=\"font-size:%1px; font-weight:500; font-family:monospace; color:%4\">%5</span>"
            "<span style=\"font-size:%1px; color:%2\">%6</span>")
            .arg(size)
            .arg(css(CVDesignTokens::withOpacity(text, 0.75)))
            .arg(QString(m_offer->paneName + tr(" is working in ")).toHtmlEscaped())
            .arg(css(CVDesignTokens::withOpacity(text, 0.9)))
            .arg(folder.toHtmlEscaped())
            .arg(tr(" — open there?").toHtmlEscaped()));
    const QFont buttonFont = CVDesignTokens::systemFont(11, CVDesignTokens::Weight::semibold, true, z);
    // The Yes button is filled with the accent and white text; No gets a faint fill and dimmed
    // text. Both are 22 units wide, scaled by zoom.
    const auto styleOffer = [&](QToolButton *b, bool filled) {
        b->setFont(buttonFont);
        b->setFixedWidth(qRound(22 * z));
        b->setStyleSheet(
            QStringLiteral("QToolButton { %1 color: %2; padding: %3px 0; border: none; }")
                .arg(fill(filled ? m_theme.accentColor.color() : CVDesignTokens::withOpacity(text, 0.10),
                          5 * z))
                .arg(css(filled ? QColor(Qt::white) : CVDesignTokens::withOpacity(text, 0.75)))
                .arg(qRound(3 * z)));
    };
    styleOffer(m_offerYes, true);
    styleOffer(m_offerNo, false);
    styleIconButton(m_offerOptions, QStringLiteral("chevron.down"), 8,
                    CVDesignTokens::withOpacity(text, 0.55), z);
}

void WorkflowTerminalView::paintEvent(QPaintEvent *)
{
    // The panel's material under the header and the terminals.
    QPainter p(this);
    // Fills the whole panel first; the header and offer bar paint their own styled backgrounds
    // over it.
    p.fillRect(rect(), panelMaterial(m_theme));
}

void WorkflowTerminalView::acceptOffer(const AgentDirectoryOffer &offer)
{
    // The folder may have gone since the offer was made; never type a path
    // that is not a plain existing folder.
    const QString folder = offer.url.toLocalFile();
    if (isOfferableFolder(folder)) {
        if (LoginShellSession *session =
                m_model->session(m_model->activeTabID(), m_theme, m_zoom, m_activeRepo)) {
            session->send(cdCommand(folder));
            session->focus();
        }
    }
    // The offer is cleared even when the folder check fails or no session exists, so the bar never
    // lingers.
    m_offer.reset();
    refreshOfferBar();
}

QString WorkflowTerminalView::shellQuoted(const QString &text)
{
    return TextTools::shellQuoted(text);
}

QString WorkflowTerminalView::cdCommand(const QString &folder)
{
    // The trailing newline makes the shell run the command as soon as it is sent.
    return QStringLiteral("cd ") + shellQuoted(folder) + QLatin1Char('\n');
}

bool WorkflowTerminalView::isOfferableFolder(const QString &path)
{
    // Requires an absolute path and no control characters, since a newline inside the path would
    // end the typed command early. The folder must also still exist as a directory.
    return path.startsWith(QLatin1Char('/')) && !TerminalView::hasControlCharacter(path) &&
           QFileInfo(path).isDir();
}

void WorkflowTerminalView::dismissOffer()
{
    m_offer.reset();
    refreshOfferBar();
}

void WorkflowTerminalView::skipOffersFromNowOn()
{
    // Unlike dismissOffer, this stores the setting, so later panels skip the offer at
    // construction.
    UserDefaults::standard().setValue(kSkipAgentDirOfferKey, true);
    m_offer.reset();
    refreshOfferBar();
}

} // namespace corvane

#include "WorkflowTerminalView.moc"

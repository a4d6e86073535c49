/*
 * The Work Hub screen: a header bar, then a stack of three faces (connect prompt, no results, and
 * a table with a detail pane beside it). WorkHubStore holds the items and refresh state. Its item
 * signal drives updateItems(), which refills the model, restores the selection and the detail; its
 * other signals drive update(), which restyles the header and buttons and picks the face. The
 * selection is kept as an item id in m_selection, and m_applyingItems mutes the table's row
 * handler while the model is refilled. Polling follows visibility: the first show binds to the
 * current repository and starts it, and a hide caused by the application or the destructor stops
 * it.
 */
#include "Views/WorkHub/WorkHubView.h"

#include <QDesktopServices>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QAbstractButton>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "Models/RelativeDate.h"
#include "Models/ToolType.h"
#include "Services/AtlassianAuthService.h"
#include "Services/TrackerEndpoints.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "ViewModels/WorkHubStore.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/CorvaneButtonStyles.h"
#include "Views/Components/FlatButton.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/WorkHub/WorkHubDetailView.h"
#include "Views/WorkHub/WorkHubTokensSheet.h"
#include "Views/WorkHub/WorkItemTableModel.h"

namespace corvane {

namespace {

// The pull-request cell: its icon and number, then the review decision's dot.
class ReviewDotDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The cell is painted normally first, then the dot is drawn after the text. For example, with
    // the cell's left edge at 0, a 16 px icon and 30 px of text, x = 0 + 16 + 10 + 30 = 56, and
    // the 6 px circle is centred vertically by starting 3 px above the cell's centre.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QVariant dot = index.data(WorkItemTableModel::kReviewDotRole);
        // Rows without a review decision keep the plain cell.
        if (!dot.isValid())
            return;
        QStyleOptionViewItem opt = option;
        // The option passed to paint has not been filled from the index; initStyleOption supplies
        // the text and decoration size that the offset is measured from.
        initStyleOption(&opt, index);
        const int textWidth = opt.fontMetrics.horizontalAdvance(opt.text);
        const int x = opt.rect.left() + opt.decorationSize.width() + 10 + textWidth;
        // Painter state is saved and restored so the antialiasing, empty pen and brush do not leak
        // into the cells painted next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(dot.value<QColor>());
        painter->drawEllipse(QRectF(x, opt.rect.center().y() - 3, 6, 6));
        painter->restore();
    }
};

QLabel *styledLabel(const QString &text, double points, CVDesignTokens::Weight weight, const QColor &color,
                    QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // At the window's zoom: the screen is built anew when it changes.
    label->setFont(CVDesignTokens::systemFont(points, weight, false, CVDesignTokens::shared().scaled(1.0)));
    ThemeStyle::setTextColor(label, color);
    return label;
}

} // namespace

// Uses the shared Atlassian service. The second constructor lets another instance be passed in.
WorkHubView::WorkHubView(AppState &appState, QWidget *parent)
    : WorkHubView(appState, AtlassianAuthService::shared(), parent)
{
}

WorkHubView::WorkHubView(AppState &appState, AtlassianAuthService &atlassian, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_atlassian(atlassian), m_theme(appState.currentTheme()),
      m_store(new WorkHubStore(this))
{
    setObjectName(QStringLiteral("workHubView"));
    setAccessibleName(QStringLiteral("Tickets Hub"));
    m_openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    // Addresses from the Atlassian service go through m_openUrl, which is read at call time, and
    // only web addresses reach it.
    m_atlassian.setUrlOpener([this](const QUrl &url) {
        if (TrackerEndpoints::isWebUrl(url) && m_openUrl)
            m_openUrl(url);
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header());
    column->addWidget(ThemeStyle::divider(this));
    m_faces = new QStackedWidget(this);
    m_faces->setObjectName(QStringLiteral("workHubContent"));
    m_promptFace = connectPrompt();
    m_emptyFace = noResults();
    // splitView also creates m_model and m_table, which updateItems and the selection handler rely
    // on. Faces are later switched by widget pointer, so their order in the stack does not matter.
    m_tableFace = splitView();
    m_faces->addWidget(m_promptFace);
    m_faces->addWidget(m_emptyFace);
    m_faces->addWidget(m_tableFace);
    column->addWidget(m_faces, 1);

    // Item changes go to updateItems; the refresh state, last-refresh time, error,
    // stored-credential and finished signals only need update().
    connect(m_store, &WorkHubStore::itemsChanged, this, &WorkHubView::updateItems);
    for (auto signal : {&WorkHubStore::isRefreshingChanged, &WorkHubStore::lastRefreshChanged,
                        &WorkHubStore::errorMessageChanged, &WorkHubStore::hasStoredCredentialsChanged,
                        &WorkHubStore::refreshFinished})
        connect(m_store, signal, this, &WorkHubView::update);
    for (auto signal : {&AtlassianAuthService::isConnectedChanged, &AtlassianAuthService::isConnectingChanged,
                        &AtlassianAuthService::loaded})
        connect(&m_atlassian, signal, this, &WorkHubView::update);
    // When a sign-in attempt finishes, the view restyles itself and tells the store that the
    // credentials have changed.
    connect(&m_atlassian, &AtlassianAuthService::finished, this, [this] {
        update();
        m_store->credentialsChanged();
    });
    // Repository changes while hidden are ignored; the next first show binds to whichever
    // repository is current then. updateDetail rebuilds the pane because it compares the
    // repository path it was made with.
    connect(&m_appState, &AppState::currentRepoPathChanged, this, [this] {
        if (!m_shown)
            return;
        m_store->bindToRepo(repoPath());
        m_store->refresh();
        updateDetail();
    });
    // The first update picks a face before any refresh has run.
    update();
}

WorkHubView::~WorkHubView() { m_store->stopPolling(); }

// An empty path becomes nullopt, which removes the checkout button from the detail pane.
std::optional<QString> WorkHubView::repoPath() const
{
    const QString path = m_appState.currentRepoPath();
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

void WorkHubView::setUrlOpener(std::function<void(const QUrl &)> opener)
{
    m_openUrl = std::move(opener);
    if (m_detail)
        m_detail->setUrlOpener([this](const QUrl &url) { m_openUrl(url); });
}

QWidget *WorkHubView::header()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("workHubHeader"));
    ThemeStyle::setBarBackground(bar);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    QLabel *title = styledLabel(QStringLiteral("Work Hub"), 16, CVDesignTokens::Weight::semibold,
                                m_theme.editorText.color(), bar);
    title->setObjectName(QStringLiteral("workHubTitle"));
    row->addWidget(title);
    m_loader = new AnimationLoaderView(std::nullopt, 14, false, bar);
    m_loader->setObjectName(QStringLiteral("workHubLoader"));
    row->addWidget(m_loader);
    row->addStretch(1);
    m_updated = styledLabel(QString(), 11, CVDesignTokens::Weight::regular,
                            CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark), bar);
    m_updated->setObjectName(QStringLiteral("workHubUpdated"));
    row->addWidget(m_updated);
    m_refresh = new FlatButton(bar);
    m_refresh->setObjectName(QStringLiteral("workHubRefresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setIcon(SymbolIcon::icon(QStringLiteral("arrow.clockwise"),
                                        CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark)));
    m_refresh->setIconSize(QSize(12, 12));
    FlatButton::Look look;
    look.radius = 8;
    look.padding = QMargins(8, 8, 8, 8);
    look.border = m_theme.borderSubtle();
    m_refresh->setLook(look);
    // Clicks go straight to the store; update() disables the button while a refresh runs.
    connect(m_refresh, &FlatButton::clicked, m_store, &WorkHubStore::refresh);
    row->addWidget(m_refresh);
    return bar;
}

// Every connect button is recorded so update() can relabel, enable and restyle all of them
// together.
QPushButton *WorkHubView::connectButton(const QString &name)
{
    auto *button = new QPushButton(this);
    button->setObjectName(name);
    button->setAccessibleName(QStringLiteral("Connect with Atlassian"));
    cvPrimaryButton(button, m_theme, false);
    connect(button, &QPushButton::clicked, this, &WorkHubView::connectJira);
    m_connectButtons.append(button);
    return button;
}

QLabel *WorkHubView::errorLine(const QString &name)
{
    auto *label = new QLabel(this);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular));
    ThemeStyle::setTextColor(label, systemColor(SystemColor::red, m_theme.isDark));
    // Error lines start hidden; update() shows them only when it has text for them.
    label->hide();
    return label;
}

QWidget *WorkHubView::connectPrompt()
{
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark);
    auto *face = new QWidget(this);
    face->setObjectName(QStringLiteral("workHubConnectPrompt"));
    auto *column = new QVBoxLayout(face);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    column->addStretch(1);
    auto *icon = new QLabel(face);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("work_hub_icon"),
                                     CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, m_theme.isDark))
                        .pixmap(42, 42));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(styledLabel(QStringLiteral("Connect Jira or Linear to see your work"), 14,
                                  CVDesignTokens::Weight::semibold, m_theme.editorText.color(), face),
                      0, Qt::AlignHCenter);
    column->addWidget(styledLabel(QStringLiteral("Sign in with your Atlassian account, or add an API token in Settings."),
                                  12, CVDesignTokens::Weight::regular, secondary, face),
                      0, Qt::AlignHCenter);
    column->addSpacing(4);
    column->addWidget(connectButton(QStringLiteral("workHubConnect")), 0, Qt::AlignHCenter);
    m_signInError = errorLine(QStringLiteral("workHubSignInError"));
    column->addWidget(m_signInError);
    auto *tokens = new QPushButton(QStringLiteral("Or add an API token"), face);
    tokens->setObjectName(QStringLiteral("workHubAddToken"));
    tokens->setAccessibleName(QStringLiteral("Or add an API token"));
    tokens->setFlat(true);
    tokens->setCursor(Qt::PointingHandCursor);
    tokens->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular));
    connect(tokens, &QPushButton::clicked, this, &WorkHubView::openTokensSheet);
    column->addWidget(tokens, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return face;
}

QWidget *WorkHubView::noResults()
{
    auto *face = new QWidget(this);
    face->setObjectName(QStringLiteral("workHubNoResults"));
    auto *column = new QVBoxLayout(face);
    column->setContentsMargins(32, 0, 32, 0);
    column->setSpacing(10);
    column->addStretch(1);
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark);
    auto *icon = new QLabel(face);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("checkmark.circle"), secondary).pixmap(32, 32));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(styledLabel(QStringLiteral("No active tickets assigned to you"), 13,
                                  CVDesignTokens::Weight::regular, secondary, face),
                      0, Qt::AlignHCenter);
    m_emptyError = errorLine(QStringLiteral("workHubEmptyError"));
    column->addWidget(m_emptyError);
    // The reconnect button's visibility is decided in update(), which shows it only when the Jira
    // sign-in has expired.
    m_emptyReconnect = connectButton(QStringLiteral("workHubEmptyReconnect"));
    column->addWidget(m_emptyReconnect, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return face;
}

QWidget *WorkHubView::splitView()
{
    auto *face = new QWidget(this);
    face->setObjectName(QStringLiteral("workHubTableFace"));
    auto *layout = new QVBoxLayout(face);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // One tracker's failure shows above the other's items, so the list never looks complete.
    auto *errors = new QHBoxLayout;
    errors->setContentsMargins(16, 6, 16, 6);
    m_tableError = errorLine(QStringLiteral("workHubTableError"));
    m_tableError->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    errors->addWidget(m_tableError, 1);
    m_tableReconnect = connectButton(QStringLiteral("workHubTableReconnect"));
    errors->addWidget(m_tableReconnect);
    layout->addLayout(errors);

    auto *splitter = new QSplitter(Qt::Horizontal, face);
    splitter->setObjectName(QStringLiteral("workHubSplit"));
    splitter->setChildrenCollapsible(false);
    // The model is owned by the view rather than by the table or splitter.
    m_model = new WorkItemTableModel(m_theme.isDark, this);
    m_table = new QTableView(splitter);
    m_table->setObjectName(QStringLiteral("workHubTable"));
    m_table->setAccessibleName(QStringLiteral("Tickets"));
    m_table->setModel(m_model);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSortingEnabled(false);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setObjectName(QStringLiteral("workHubTableRows"));
    m_table->verticalHeader()->setAccessibleName(QStringLiteral("Ticket rows"));
    m_table->horizontalHeader()->setObjectName(QStringLiteral("workHubTableColumns"));
    m_table->horizontalHeader()->setAccessibleName(QStringLiteral("Ticket columns"));
    // One row at a time is selected: the select-all corner has nothing to do.
    m_table->setCornerButtonEnabled(false);
    // The corner button is a direct child button of the table; it still gets a name and accessible
    // name even though it is disabled.
    for (QAbstractButton *corner : m_table->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly)) {
        corner->setObjectName(QStringLiteral("workHubTableCorner"));
        corner->setAccessibleName(QStringLiteral("Select all tickets"));
    }
    m_table->setMinimumWidth(520);
    m_table->setItemDelegateForColumn(WorkItemTableModel::prColumn, new ReviewDotDelegate(m_table));
    QHeaderView *columns = m_table->horizontalHeader();
    columns->setMinimumSectionSize(24);
    columns->setSectionResizeMode(WorkItemTableModel::signalColumn, QHeaderView::Fixed);
    // Widths are taken by column index, so this array needs at least columnCount_ entries. Column
    // 0, the signal column, is fixed at 24 px, and the last section then stretches to fill the
    // rest.
    const int widths[] = {24, 110, 320, 110, 160, 90};
    for (int i = 0; i < WorkItemTableModel::columnCount_; ++i)
        columns->resizeSection(i, widths[i]);
    columns->setStretchLastSection(true);
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // Changes caused while updateItems refills the model, and invalid indexes such as
                // a cleared selection, leave m_selection untouched, so a refresh never loses the
                // chosen id.
                if (m_applyingItems || !current.isValid())
                    return;
                m_selection = current.data(WorkItemTableModel::kIdRole).toString();
                updateDetail();
            });

    // The detail area holds the placeholder and at most one detail view.
    m_detailArea = new QStackedWidget(splitter);
    m_detailArea->setObjectName(QStringLiteral("workHubDetailArea"));
    m_detailArea->setMinimumWidth(260);
    m_placeholder = new QWidget(m_detailArea);
    m_placeholder->setObjectName(QStringLiteral("workHubPlaceholder"));
    auto *placeholder = new QVBoxLayout(m_placeholder);
    placeholder->setSpacing(8);
    placeholder->addStretch(1);
    auto *icon = new QLabel(m_placeholder);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("sidebar.trailing"),
                                     CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, m_theme.isDark))
                        .pixmap(24, 24));
    placeholder->addWidget(icon, 0, Qt::AlignHCenter);
    placeholder->addWidget(styledLabel(QStringLiteral("Select a ticket"), 12, CVDesignTokens::Weight::regular,
                                       CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark),
                                       m_placeholder),
                           0, Qt::AlignHCenter);
    placeholder->addStretch(1);
    m_detailArea->addWidget(m_placeholder);
    splitter->addWidget(m_table);
    splitter->addWidget(m_detailArea);
    // The table gets three parts of the extra width for every two given to the detail pane.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);
    return face;
}

// For example, when not signed in and the keychain has not answered yet (nullopt), credentials
// count as present. Then no items while refreshing shows the table with the loader, no items and
// no refresh shows the empty face, and any items show the table.
WorkHubView::Face WorkHubView::face() const
{
    // Unknown counts as present until the keychain has answered, so the prompt never flashes.
    const bool credentials = m_atlassian.isConnected() || m_store->hasStoredCredentials().value_or(true);
    if (!credentials)
        return Face::connectPrompt;
    if (m_store->items().isEmpty() && !m_store->isRefreshing())
        return Face::noResults;
    return Face::table;
}

void WorkHubView::update()
{
    // The loader appears and the refresh button is disabled for as long as the store reports a
    // refresh.
    m_loader->setVisible(m_store->isRefreshing());
    m_refresh->setEnabled(!m_store->isRefreshing());
    if (const auto last = m_store->lastRefresh()) {
        m_updated->setText(QStringLiteral("Updated ") +
                           RelativeDate::abbreviated(*last, QDateTime::currentDateTimeUtc()));
        m_updated->show();
    } else {
        m_updated->hide();
    }
    // isConfigured is read on every update; every connect button is disabled when sign-in is not
    // set up or a connection is in progress.
    const bool configured = AtlassianEndpoints::current().isConfigured();
    for (QPushButton *button : std::as_const(m_connectButtons)) {
        const bool connecting = m_atlassian.isConnecting();
        button->setText(connecting ? QStringLiteral("Connecting…") : QStringLiteral("Connect with Atlassian"));
        button->setIcon(connecting ? QIcon() : SymbolIcon::icon(QStringLiteral("link"), Qt::white));
        button->setEnabled(configured && !connecting);
        cvPrimaryButton(button, m_theme, !configured);
    }
    // The same line carries two messages, so its colour is set every time. When sign-in is not set
    // up it shows a notice in secondary colour; otherwise it shows the last sign-in error in red,
    // hidden when there is none.
    if (!configured) {
        m_signInError->setText(QStringLiteral("Atlassian sign-in is not set up in this build."));
        ThemeStyle::setTextColor(m_signInError, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark));
        m_signInError->show();
    } else {
        ThemeStyle::setTextColor(m_signInError, systemColor(SystemColor::red, m_theme.isDark));
        m_signInError->setText(m_atlassian.lastError().value_or(QString()));
        m_signInError->setVisible(m_atlassian.lastError().has_value());
    }
    // The store's error is copied to both the empty face and the table face, so it is visible
    // whichever one is showing.
    const std::optional<QString> error = m_store->errorMessage();
    m_emptyError->setText(error.value_or(QString()));
    m_emptyError->setVisible(error.has_value());
    m_tableError->setText(error.value_or(QString()));
    m_tableError->setVisible(error.has_value());
    const bool reconnect = m_store->jiraSignInExpired();
    m_emptyReconnect->setVisible(reconnect);
    m_tableReconnect->setVisible(reconnect);

    QWidget *target = nullptr;
    switch (face()) {
    case Face::connectPrompt:
        target = m_promptFace;
        break;
    case Face::noResults:
        target = m_emptyFace;
        break;
    case Face::table:
        target = m_tableFace;
        break;
    }
    // The face is switched only when it differs; contentChanged is emitted on every update
    // regardless.
    if (m_faces->currentWidget() != target)
        m_faces->setCurrentWidget(target);
    Q_EMIT contentChanged();
}

void WorkHubView::updateItems()
{
    // The flag stays up while the model is refilled and the row reselected, so the row handler
    // ignores those changes.
    m_applyingItems = true;
    m_model->setItems(m_store->items());
    // The selection is kept by id across refreshes; a vanished item leaves it waiting.
    const int row = m_selection ? m_model->rowOf(*m_selection) : -1;
    // When the id is not found, the table selects nothing, but m_selection is kept so the row is
    // selected again if that item comes back; meanwhile updateDetail shows the placeholder.
    if (row >= 0) {
        const QModelIndex index = m_model->index(row, 0);
        m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    m_applyingItems = false;
    // The detail is refreshed first, then update() chooses the face for the new item list.
    updateDetail();
    update();
}

// An unknown id is ignored. Otherwise the row handler, not muted here, records the id and rebuilds
// the detail.
void WorkHubView::selectItem(const QString &id)
{
    const int row = m_model->rowOf(id);
    if (row < 0)
        return;
    m_table->selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The item is found by id in the store's list with a linear scan, independent of the table's
// current row.
void WorkHubView::updateDetail()
{
    const WorkItem *item = nullptr;
    if (m_selection) {
        for (const WorkItem &candidate : m_store->items()) {
            if (candidate.id == *m_selection) {
                item = &candidate;
                break;
            }
        }
    }
    // With no selection, or a selected id that is no longer in the list, the pane is dropped
    // (deleted later from the event loop) and the placeholder is shown.
    if (!item) {
        if (m_detail) {
            m_detailArea->removeWidget(m_detail);
            m_detail->deleteLater();
            m_detail = nullptr;
        }
        m_detailArea->setCurrentWidget(m_placeholder);
        Q_EMIT contentChanged();
        return;
    }
    // The pane is kept when the item compares equal and the "repoPath" property stored at creation
    // matches the current repository path, so a refresh that changes nothing does not rebuild it.
    if (m_detail && m_detail->item() == *item && m_detail->property("repoPath").toString() == m_appState.currentRepoPath())
        return;
    if (m_detail) {
        m_detailArea->removeWidget(m_detail);
        m_detail->deleteLater();
    }
    m_detail = new WorkHubDetailView(*item, repoPath(), m_theme, m_detailArea);
    m_detail->setProperty("repoPath", m_appState.currentRepoPath());
    // These replace the pane's own defaults so that opening goes through the hub's opener and
    // checkout goes through checkout() below.
    m_detail->setUrlOpener([this](const QUrl &url) { m_openUrl(url); });
    m_detail->setCheckout([this](const QString &branch, const QString &repo) { checkout(branch, repo); });
    m_detailArea->addWidget(m_detail);
    m_detailArea->setCurrentWidget(m_detail);
    Q_EMIT contentChanged();
}

void WorkHubView::checkout(const QString &branch, const QString &repoPath)
{
    // Through the repository's own Git model, which refreshes after it; the hub waits for its poll.
    std::shared_ptr<GitViewModel> model = m_appState.gitVM();
    // The application's current Git model is reused only if it belongs to the same repository;
    // otherwise a model is made for repoPath.
    if (!model || model->repoURL() != repoPath)
        model = GitViewModel::create(repoPath);
    model->checkoutBranch(branch);
}

void WorkHubView::connectJira()
{
    m_atlassian.signIn();
    // Updating right away lets the buttons show the connecting state as soon as sign-in starts.
    update();
}

void WorkHubView::openTokensSheet()
{
    // The sheet deletes itself when closed, and a successful save notifies the store.
    // tokensSheetOpened is emitted before open(), which returns immediately, so a listener can
    // reach the sheet while it is showing.
    auto *sheet = new WorkHubTokensSheet(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &WorkHubTokensSheet::saved, this, [this] {
        m_store->credentialsChanged();
    });
    Q_EMIT tokensSheetOpened(sheet);
    sheet->open();
}

void WorkHubView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show after construction or after an application hide binds the store to the
    // repository and starts polling.
    if (m_shown)
        return;
    m_shown = true;
    m_store->bindToRepo(repoPath());
    m_store->startPollingIfNeeded();
    update();
}

void WorkHubView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hides from the window system, such as minimising, leave polling running and m_shown set;
    // only hides caused by the application stop it.
    if (event->spontaneous())
        return;
    m_shown = false;
    m_store->stopPolling();
}

} // namespace corvane

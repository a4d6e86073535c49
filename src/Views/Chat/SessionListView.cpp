/*
 * Shows the connected repository's Claude sessions as painted rows, or one of three placeholder
 * pages when there is no repository, a first load is running or nothing was found. reload()
 * fetches sessions on a worker pool and applies only the newest result on the main thread.
 * applySessions() and deleteSession() then rebuild the rows and pick the stacked page through
 * state(). Each row copies its session and theme, so a theme change rebuilds every row. A click or
 * the row's context menu hands the copied session to resume() or deleteSession().
 */
#include "Views/Chat/SessionListView.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include "Models/RelativeDate.h"
#include "Services/ClaudeCodeService.h"
#include "Services/ClaudeSessionService.h"
#include "ViewModels/AppState.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/HoverButton.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {

// One session: title and age on the first line; repository, short id and size below.
class SessionRow : public HoverButton
{
public:
    // The session, repository name and theme are copied, so the row paints the same content even
    // after the view's list or theme changes; a theme change therefore needs new rows.
    SessionRow(const ClaudeNativeSession &session, const QString &repoName, const AppTheme &theme, QWidget *parent)
        : HoverButton(parent), m_session(session), m_repoName(repoName), m_theme(theme)
    {
        setObjectName(QStringLiteral("sessionRow"));
        setText(session.title);
        setAccessibleName(session.title);
        // The accessible description is the age at construction time and is never refreshed,
        // whereas paintEvent recomputes the shown age on every paint.
        setAccessibleDescription(SessionListView::relativeDate(session.updatedAt, QDateTime::currentDateTime()));
        setCursor(Qt::PointingHandCursor);
        // With a custom context menu policy, right-clicks emit customContextMenuRequested, which
        // rebuildRows() connects to the delete menu.
        setContextMenuPolicy(Qt::CustomContextMenu);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    const ClaudeNativeSession &session() const { return m_session; }

    QSize sizeHint() const override
    {
        // The height follows paintEvent's layout: a 10 px inset above and below (the 20), the
        // title line, a 4 px gap and the tiny second line. For example, a 17 px title and a 13 px
        // tiny line give 54 px. The 300 width is only a hint, since the row expands horizontally.
        return {300, QFontMetrics(CVFont::bodyMedium()).height() + 4 + QFontMetrics(CVFont::tiny()).height() + 20};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The hover fill is a rounded rectangle over the whole row in the accent colour at 10%
        // opacity; without hover nothing is filled and the parent's background shows through.
        if (hovering()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(path, CVDesignTokens::withOpacity(m_theme.accentColor.color(), 0.10));
        }
        const QColor primary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, m_theme.isDark);
        const QColor tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, m_theme.isDark);
        const QFont titleFont = CVFont::bodyMedium();
        const QFont tiny = CVFont::tiny();
        const int titleHeight = QFontMetrics(titleFont).height();
        const int tinyHeight = QFontMetrics(tiny).height();
        const QRect inner = rect().adjusted(12, 10, -12, -10);

        // The age is laid out first so its measured width can be taken from the title's room.
        const QString age = SessionListView::relativeDate(m_session.updatedAt, QDateTime::currentDateTime());
        p.setFont(tiny);
        const int ageWidth = QFontMetrics(tiny).horizontalAdvance(age);
        p.setPen(tertiary);
        p.drawText(QRect(inner.right() - ageWidth, inner.top(), ageWidth, titleHeight),
                   Qt::AlignRight | Qt::AlignVCenter, age);
        p.setFont(titleFont);
        p.setPen(primary);
        // The title gets what is left after the age and an 8 px gap, and is elided on the right,
        // so a long title never runs under the age.
        const QRect titleRect(inner.left(), inner.top(), inner.width() - ageWidth - 8, titleHeight);
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(titleFont).elidedText(m_session.title, Qt::ElideRight, titleRect.width()));

        p.setFont(tiny);
        int x = inner.left();
        const int y = inner.top() + titleHeight + 4;
        // Each part draws a 10x10 icon centred on the tiny line (a 14 px line puts it 2 px down),
        // then a 3 px gap (x += 13), the text at its measured width and an 8 px gap. x is shared
        // by reference, so consecutive calls lay the parts out left to right.
        const auto part = [&](const QString &icon, const QString &text) {
            SymbolIcon::icon(icon, tertiary).paint(&p, QRect(x, y + (tinyHeight - 10) / 2, 10, 10));
            x += 13;
            const int w = QFontMetrics(tiny).horizontalAdvance(text);
            p.setPen(tertiary);
            p.drawText(QRect(x, y, w, tinyHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
            x += w + 8;
        };
        part(QStringLiteral("folder.fill"), m_repoName);
        // Only the first eight characters of the session id are shown.
        part(QStringLiteral("number"), m_session.id.left(8));
        part(QStringLiteral("doc"), SessionListView::sizeText(m_session.sizeBytes));
    }

private:
    ClaudeNativeSession m_session;
    QString m_repoName;
    AppTheme m_theme;
};

// Builds a centred placeholder page, with stretches above and below keeping icon, text and
// optional detail in the middle. The icon label only gets a "symbol" property here; restyle()
// turns it into a pixmap in the theme's colour, so the icon stays blank until restyle() runs.
// Child object names are the column's name plus Icon, Text or Detail.
QWidget *stateColumn(const QString &objectName, const QString &icon, const QString &text, const QString &detail,
                     QWidget *parent)
{
    auto *column = new QWidget(parent);
    column->setObjectName(objectName);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto *symbol = new QLabel(column);
    symbol->setObjectName(objectName + QStringLiteral("Icon"));
    symbol->setProperty("symbol", icon);
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);
    auto *label = new QLabel(text, column);
    label->setObjectName(objectName + QStringLiteral("Text"));
    label->setFont(CVFont::bodyMedium());
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    // With an empty detail no caption label is created, as for the no-repository page.
    if (!detail.isEmpty()) {
        auto *caption = new QLabel(detail, column);
        caption->setObjectName(objectName + QStringLiteral("Detail"));
        caption->setFont(CVFont::caption());
        caption->setAlignment(Qt::AlignCenter);
        caption->setWordWrap(true);
        layout->addWidget(caption);
    }
    layout->addStretch(1);
    return column;
}

} // namespace

SessionListView::SessionListView(AppState &appState, ResumeHandler resume, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_resume(std::move(resume))
{
    setObjectName(QStringLiteral("sessionListView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("sessionListHeader"));
    ThemeStyle::setBarBackground(m_header);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    m_headerIcon = new QLabel(m_header);
    row->addWidget(m_headerIcon);
    m_title = new QLabel(QStringLiteral("Sessions"), m_header);
    m_title->setFont(CVFont::heading());
    row->addWidget(m_title);
    row->addStretch(1);
    m_refresh = new QToolButton(m_header);
    m_refresh->setObjectName(QStringLiteral("sessionListRefresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh sessions"));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIconSize(QSize(11, 11));
    connect(m_refresh, &QToolButton::clicked, this, &SessionListView::reload);
    row->addWidget(m_refresh);
    m_count = new QLabel(QStringLiteral("0"), m_header);
    m_count->setObjectName(QStringLiteral("sessionListCount"));
    m_count->setAccessibleName(QStringLiteral("Session count"));
    m_count->setFont(CVFont::captionMedium());
    m_count->setContentsMargins(8, 2, 8, 2);
    row->addWidget(m_count);
    layout->addWidget(m_header);
    layout->addWidget(ThemeStyle::divider(this));

    // Page order matters: refreshState() selects the list page by index 3, because the scroll area
    // is not kept in a member.
    auto *stackHost = new QWidget(this);
    m_stack = new QStackedLayout(stackHost);
    m_noRepo = stateColumn(QStringLiteral("sessionsNoRepo"), QStringLiteral("folder.badge.questionmark"),
                           QStringLiteral("No repository connected"), QString(), stackHost);
    m_loading = new AnimationLoaderView(std::nullopt, 80, true, stackHost);
    m_loading->setObjectName(QStringLiteral("sessionsLoading"));
    m_empty = stateColumn(
        QStringLiteral("sessionsEmpty"), QStringLiteral("bubble.left.and.bubble.right"),
        QStringLiteral("No sessions for this repo"),
        QStringLiteral("Claude sessions show up here after you use the terminal in this repository."), stackHost);
    auto *scroll = new QScrollArea(stackHost);
    scroll->setObjectName(QStringLiteral("sessionList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_listHost = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_listHost);
    m_rowsLayout->setContentsMargins(12, 8, 12, 8);
    m_rowsLayout->setSpacing(1);
    // The trailing stretch keeps rows packed at the top, and rebuildRows() inserts rows before it
    // by index.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_listHost);
    scroll->viewport()->setAutoFillBackground(false);
    m_listHost->setAutoFillBackground(false);
    m_stack->addWidget(m_noRepo);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(scroll);
    layout->addWidget(stackHost, 1);

    connect(&m_appState, &AppState::currentRepoPathChanged, this, &SessionListView::reload);
    // Rows hold their own copy of the theme, so they are rebuilt as well as restyled.
    connect(&m_appState, &AppState::currentThemeChanged, this, [this] {
        restyle();
        rebuildRows();
    });
    // restyle() runs before refreshState() and reload() so the placeholder icons have pixmaps
    // before any page is shown.
    restyle();
    refreshState();
    reload();
}

SessionListView::State SessionListView::state() const
{
    // The checks run in priority order: no repository wins over everything. The loading page shows
    // only while no sessions are held, so a reload keeps the previous list visible until its
    // result arrives.
    if (m_appState.currentRepoPath().isEmpty())
        return State::noRepo;
    if (m_isLoading && m_sessions.isEmpty())
        return State::loading;
    if (m_sessions.isEmpty())
        return State::empty;
    return State::list;
}

QList<QAbstractButton *> SessionListView::rows() const
{
    return m_rows;
}

void SessionListView::reload()
{
    const QString repo = m_appState.currentRepoPath();
    // The generation is bumped even when no repository is set, so a load still running for the
    // previous repository is dropped when it finishes.
    const quint64 generation = ++m_generation;
    if (repo.isEmpty()) {
        m_isLoading = false;
        applySessions({});
        return;
    }
    m_isLoading = true;
    refreshState();
    // The scan runs on ClaudeCodeService's pool, capped at kLimit, and its result comes back on
    // the main thread through MainThread::anchor() into the guarded callback.
    QtConcurrent::run(ClaudeCodeService::threadPool(),
                      [repo] { return ClaudeSessionService::sessions(repo, kLimit); })
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this, generation, repo](const QList<ClaudeNativeSession> &sessions) {
                  // A load for another repository (or overtaken by a newer one) is dropped, so rows of
                  // another repository can never be resumed or deleted here.
                  if (generation != m_generation || repo != m_appState.currentRepoPath())
                      return;
                  // m_isLoading is cleared only after both checks pass; a dropped result leaves it
                  // to the newer reload() that overtook it.
                  m_isLoading = false;
                  applySessions(sessions);
              }));
}

void SessionListView::applySessions(const QList<ClaudeNativeSession> &sessions)
{
    m_sessions = sessions;
    rebuildRows();
    refreshState();
    Q_EMIT sessionsChanged();
}

// Replaces every row with a new one built from m_sessions, the current theme and the repository
// name, then updates the count badge. It runs after loads, deletes and theme changes.
void SessionListView::rebuildRows()
{
    // Later: the row may be the one whose menu deleted its session.
    for (QAbstractButton *row : std::as_const(m_rows)) {
        m_rowsLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    const QString name = repoName(m_appState.currentRepoPath());
    int index = 0;
    for (const ClaudeNativeSession &session : std::as_const(m_sessions)) {
        auto *row = new SessionRow(session, name, m_appState.currentTheme(), m_listHost);
        // Without a resume handler, rows are disabled and clicks do nothing.
        row->setEnabled(bool(m_resume));
        // The lambdas capture the session by value, so a row acts on the session it was built from
        // even after m_sessions has been replaced.
        connect(row, &QAbstractButton::clicked, this, [this, session] { resume(session); });
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, session](const QPoint &pos) {
            // The menu lives on the stack and exec() blocks until it closes. Only choosing the
            // delete action deletes; a dismissed menu returns null and nothing happens.
            QMenu menu(row);
            menu.setObjectName(QStringLiteral("sessionRowMenu"));
            QAction *remove = menu.addAction(SymbolIcon::icon(QStringLiteral("trash"), QColor(255, 59, 48)),
                                             QStringLiteral("Delete Session"));
            if (menu.exec(row->mapToGlobal(pos)) == remove)
                deleteSession(session.id);
        });
        // Inserting at a running index keeps rows in m_sessions order, ahead of the trailing
        // stretch.
        m_rowsLayout->insertWidget(index++, row);
        m_rows << row;
    }
    m_count->setText(QString::number(m_sessions.size()));
}

void SessionListView::refreshState()
{
    switch (state()) {
    case State::noRepo:
        m_stack->setCurrentWidget(m_noRepo);
        break;
    case State::loading:
        m_stack->setCurrentWidget(m_loading);
        break;
    case State::empty:
        m_stack->setCurrentWidget(m_empty);
        break;
    case State::list:
        // The scroll area is the fourth page added in the constructor.
        m_stack->setCurrentIndex(3);
        break;
    }
}

void SessionListView::resume(const ClaudeNativeSession &session)
{
    if (m_resume)
        m_resume(session.repoPath, session.id);
}

void SessionListView::deleteSession(const QString &id)
{
    // An id that is not in the held list returns without touching the store, so a repeated delete
    // for an already removed session does nothing.
    const auto it = std::find_if(m_sessions.cbegin(), m_sessions.cend(),
                                 [&id](const ClaudeNativeSession &s) { return s.id == id; });
    if (it == m_sessions.cend())
        return;
    // Deletion uses the session's own repository path, then drops matching entries locally instead
    // of reloading from disk.
    ClaudeSessionService::deleteSession(id, it->repoPath);
    m_sessions.removeIf([&id](const ClaudeNativeSession &s) { return s.id == id; });
    rebuildRows();
    refreshState();
    Q_EMIT sessionsChanged();
}

void SessionListView::restyle()
{
    const AppTheme &theme = m_appState.currentTheme();
    QPalette pal = palette();
    // Colours are set through palettes with auto-fill rather than style sheets.
    pal.setColor(QPalette::Window, theme.surfacePrimary());
    setPalette(pal);
    setAutoFillBackground(true);
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    // Placeholder icons use the secondary text colour at half opacity.
    const QColor quaternary = CVDesignTokens::withOpacity(secondary, 0.5);
    m_headerIcon->setPixmap(SymbolIcon::icon(QStringLiteral("clock.arrow.circlepath"), theme.accentColor.color())
                                .pixmap(QSize(14, 14), devicePixelRatioF()));
    m_refresh->setIcon(SymbolIcon::icon(QStringLiteral("arrow.clockwise"), secondary));
    QPalette countPal = m_count->palette();
    countPal.setColor(QPalette::WindowText, secondary);
    countPal.setColor(QPalette::Window, theme.surfaceSecondary());
    m_count->setPalette(countPal);
    m_count->setAutoFillBackground(true);
    // Only labels carrying a "symbol" property (the icons made by stateColumn()) get a 36x36
    // pixmap; text labels are skipped.
    for (QWidget *column : {m_noRepo, m_empty}) {
        const auto labels = column->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            const QString symbol = label->property("symbol").toString();
            if (!symbol.isEmpty())
                label->setPixmap(SymbolIcon::icon(symbol, quaternary).pixmap(QSize(36, 36), devicePixelRatioF()));
        }
    }
}

QString SessionListView::repoName(const QString &repoPath)
{
    return repoPath.isEmpty() ? QStringLiteral("repo") : QDir(repoPath).dirName();
}

QString SessionListView::sizeText(qint64 bytes)
{
    // Below 1024 KB the size is shown in whole kilobytes, at least 1: 300 bytes are 0.29 KB and
    // read "1 KB", and 512000 bytes read "500 KB". Larger sizes show megabytes with one decimal:
    // 1572864 bytes are 1536 KB and read "1.5 MB".
    const double kb = double(bytes) / 1024.0;
    if (kb < 1024.0)
        return QString::asprintf("%.0f KB", std::max(kb, 1.0));
    return QString::asprintf("%.1f MB", kb / 1024.0);
}

QString SessionListView::relativeDate(const QDateTime &date, const QDateTime &now)
{
    return RelativeDate::abbreviated(date, now);
}

} // namespace corvane

/*
 * Shows the skills page: a list panel of local skills topped by All, Local, Global and Team filter
 * chips. The chip counts come from the local items plus the team store's skill count. The Team
 * chip swaps the list for a TeamSection page fed by SkillsHubStore. Importing a file or getting a
 * team skill writes into the global skills folder off the GUI thread, asks before replacing a
 * differing file, then runs the reload callback and emits skillFileWritten with the path, or an
 * empty string on failure or cancel. Team actions open sheets whose saves and shares reload the
 * store.
 */
#include "Views/Skills/SkillsHubView.h"

#include <algorithm>

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/AppNotifications.h"
#include "Platform/MainThread.h"
#include "Services/FirebaseService.h"
#include "Services/SkillFiles.h"
#include "ViewModels/ActiveSkillsStore.h"
#include "ViewModels/AppState.h"
#include "ViewModels/SkillsHubStore.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Skills/TeamSection.h"
#include "Views/Skills/TeamSheets.h"
#include "Views/Toolkit/CustomItemListPanel.h"
#include "Views/Toolkit/CustomItemListView.h"

namespace corvane {

namespace {

// The file name patterns of every type that is plain text underneath, for the import panel. Read
// once and off the GUI thread: the first look at the MIME database parses all of it.
QFuture<QStringList> textFilePatterns()
{
    // The function-local static runs the scan once. The first call starts it on the thread pool,
    // and every later call gets the same future, finished or not.
    static const QFuture<QStringList> patterns = QtConcurrent::run([] {
        QStringList found;
        for (const QMimeType &type : QMimeDatabase().allMimeTypes()) {
            if (type.inherits(QStringLiteral("text/plain")))
                found << type.globPatterns();
        }
        // Types sharing a glob would otherwise repeat it in the dialog filter.
        found.removeDuplicates();
        return found;
    });
    return patterns;
}

} // namespace

QString SkillsHubView::label(SkillFilter filter)
{
    switch (filter) {
    case SkillFilter::all:
        return QStringLiteral("All");
    case SkillFilter::local:
        return QStringLiteral("Local");
    case SkillFilter::global:
        return QStringLiteral("Global");
    case SkillFilter::team:
        break;
    }
    // Team falls through to the return after the switch, so every enum value yields a label.
    return QStringLiteral("Team");
}

SkillsHubView::SkillsHubView(AppState &appState, const QList<CustomItem> &localItems,
                             std::function<void(const CustomItem &)> onSelect, std::function<void()> onCreate,
                             std::function<void()> onReload, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_store(*SkillsHubStore::of(appState)), m_onReload(std::move(onReload))
{
    setObjectName(QStringLiteral("skillsHubView"));
    setAccessibleName(QStringLiteral("Skills"));
    const CVDesignTokens &t = CVDesignTokens::shared();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_local = new CustomItemListPanel(CustomItem::ItemType::skill, appState.currentTheme(), this);
    column->addWidget(m_local);
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, appState.currentTheme().isDark);
    auto *import = new QPushButton(SymbolIcon::icon(QStringLiteral("square.and.arrow.down"), secondary), QString(), this);
    import->setObjectName(QStringLiteral("skillsImportButton"));
    import->setAccessibleName(QStringLiteral("Import skill"));
    import->setToolTip(QStringLiteral("Import skill"));
    import->setFlat(true);
    m_local->addToolWidget(import);
    m_refresh = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.clockwise"), secondary), QString(), this);
    m_refresh->setObjectName(QStringLiteral("skillsRefreshButton"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh teams"));
    m_refresh->setToolTip(QStringLiteral("Refresh teams"));
    m_refresh->setFlat(true);
    m_local->addToolWidget(m_refresh);
    // Chips are built before setLocalItems, so its m_chips.front() check passes and the first
    // counts are shown.
    m_local->addBarBelowTools(buildChips());
    m_teams = new TeamSection(m_store, ActiveSkillsStore::of(appState), this);
    // Shown only as the list panel's page for the "Team" chip; until then it is in no layout and
    // would draw over the panel's header.
    m_teams->hide();
    m_local->list()->setShareEnabled(true);
    m_local->list()->setMinimumHeight(t.px(120));
    setLocalItems(localItems);

    connect(m_local, &CustomItemListPanel::itemActivated, this,
            [onSelect = std::move(onSelect)](const CustomItem &item) {
                if (onSelect)
                    onSelect(item);
            });
    connect(m_local, &CustomItemListPanel::createRequested, this, [onCreate = std::move(onCreate)] {
        if (onCreate)
            onCreate();
    });
    connect(m_local->list(), &CustomItemListView::shareRequested, this, &SkillsHubView::openShare);
    connect(&appState, &AppState::currentThemeChanged, m_local, &CustomItemListPanel::setTheme);
    connect(import, &QPushButton::clicked, this, [this] {
        // Waits for the pattern scan before opening the dialog. The patterns are joined by spaces
        // inside the filter's parentheses, and a cancelled dialog returns an empty path and
        // imports nothing.
        textFilePatterns().then(MainThread::anchor(), MainThread::guarded(this, [this](const QStringList &patterns) {
            const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import skill"), QString(),
                                                              QStringLiteral("Text files (%1)").arg(patterns.join(u' ')));
            if (!path.isEmpty())
                importFile(path);
        }));
    });
    connect(m_refresh, &QPushButton::clicked, &m_store, &SkillsHubStore::load);
    // The refresh button stays disabled while a store load runs.
    connect(&m_store, &SkillsHubStore::loadingChanged, this, [this](bool loading) { m_refresh->setEnabled(!loading); });
    connect(&m_store, &SkillsHubStore::changed, this, &SkillsHubView::updateChips);
    connect(&AppNotifications::instance(), &AppNotifications::posted, this, [this](const QString &name) {
        // Reloads on sign-in changes only while visible. A hidden page catches up through
        // loadIfNeeded in showEvent.
        if (name == AppNotifications::gitHubAuthChanged && isVisible())
            m_store.load();
    });

    connect(m_teams, &TeamSection::joinRequested, this, [this] { joinSheet()->open(); });
    connect(m_teams, &TeamSection::createRequested, this, [this] { createSheet()->open(); });
    connect(m_teams, &TeamSection::settingsRequested, this, &SkillsHubView::openTeamSettings);
    connect(m_teams, &TeamSection::editRequested, this,
            [this](const Skill &skill, const QString &teamId) { openEditor(skill, teamId, false); });
    connect(m_teams, &TeamSection::reviewRequested, this,
            [this](const Skill &skill) { openEditor(skill, skill.orgId.value_or(QString()), true); });
    connect(m_teams, &TeamSection::getRequested, this, &SkillsHubView::saveSkillLocally);
    connect(m_teams, &TeamSection::deleteRequested, this, [this](const Skill &skill) {
        // A skill without a backend id cannot be deleted. Otherwise the store reloads after the
        // delete, whatever its result.
        if (!skill.id)
            return;
        // A failed delete leaves the skill listed after the reload.
        FirebaseService::deleteSkill(*skill.id).then(MainThread::anchor(), MainThread::guarded(this, [this](const FirebaseResult<void> &) { m_store.load(); }));
    });
    updateChips();
}

JoinTeamSheet *SkillsHubView::joinSheet()
{
    // The join and create sheets are built on first use and reused afterwards.
    if (!m_joinSheet)
        m_joinSheet = new JoinTeamSheet(m_store, this);
    return m_joinSheet;
}

CreateTeamSheet *SkillsHubView::createSheet()
{
    if (!m_createSheet)
        m_createSheet = new CreateTeamSheet(m_store, this);
    return m_createSheet;
}

QWidget *SkillsHubView::buildChips()
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("skillsFilterBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(t.px(12), t.px(8), t.px(12), t.px(8));
    row->setSpacing(t.px(6));
    for (SkillFilter filter : {SkillFilter::all, SkillFilter::local, SkillFilter::global, SkillFilter::team}) {
        auto *chip = new QPushButton(label(filter), bar);
        chip->setObjectName(QStringLiteral("skillsFilterChip") + label(filter));
        chip->setAccessibleName(label(filter));
        chip->setCheckable(true);
        chip->setFlat(true);
        connect(chip, &QPushButton::clicked, this, [this, filter] { setFilter(filter); });
        row->addWidget(chip);
        // m_chips is indexed by the enum's integer value, so the filter values must stay 0 to 3 in
        // this order.
        m_chips[int(filter)] = chip;
    }
    row->addStretch(1);
    return bar;
}

void SkillsHubView::updateChips()
{
    const QColor accent = m_appState.currentTheme().accentColor.color();
    for (SkillFilter filter : {SkillFilter::all, SkillFilter::local, SkillFilter::global, SkillFilter::team}) {
        QPushButton *chip = m_chips.at(int(filter));
        const int count = countFor(filter);
        // A non-zero count is appended after two spaces, for example "Local  3". Zero shows the
        // bare label.
        chip->setText(count > 0 ? label(filter) + QStringLiteral("  ") + QString::number(count) : label(filter));
        const bool selected = filter == m_filter;
        chip->setChecked(selected);
        // The selected chip is filled with the accent colour; the others get a faint grey fill.
        ThemeStyle::setStyleSheet(chip, selected ? QStringLiteral("QPushButton { background: %1; color: white; border-radius: 10px; padding: 4px 10px; }")
                                                       .arg(accent.name())
                                                 : QStringLiteral("QPushButton { background: rgba(128,128,128,26); border-radius: 10px; padding: 4px 10px; }"));
    }
}

int SkillsHubView::countFor(SkillFilter filter) const
{
    const int team = m_store.teamSkillCount();
    switch (filter) {
    case SkillFilter::all:
        // All sums the project, global and team counts.
        return m_projectCount + m_globalCount + team;
    case SkillFilter::local:
        return m_projectCount;
    case SkillFilter::global:
        return m_globalCount;
    case SkillFilter::team:
        break;
    }
    return team;
}

void SkillsHubView::setFilter(SkillFilter filter)
{
    m_filter = filter;
    auto &model = m_local->list()->itemModel();
    switch (filter) {
    case SkillFilter::all:
    case SkillFilter::team:
        // All and Team show every scope. Team then covers the list with the TeamSection page.
        model.setScopeFilter(std::nullopt);
        break;
    case SkillFilter::local:
        model.setScopeFilter(CustomItem::Scope::project);
        break;
    case SkillFilter::global:
        model.setScopeFilter(CustomItem::Scope::global);
        break;
    }
    if (filter == SkillFilter::team)
        m_teams->rebuild(); // the backend's settings may have changed while the page was away
    m_local->showPageInsteadOfList(filter == SkillFilter::team ? m_teams : nullptr);
    updateChips();
}

void SkillsHubView::setLocalItems(const QList<CustomItem> &localItems)
{
    // Items are counted as project scope and everything else as global. For example, 5 items with
    // 2 project items give Local 2 and Global 3.
    m_projectCount = int(std::count_if(localItems.begin(), localItems.end(), [](const CustomItem &item) {
        return item.scope == CustomItem::Scope::project;
    }));
    m_globalCount = int(localItems.size()) - m_projectCount;
    m_local->setItems(localItems);
    // Skips the chip update while the chips are not built yet.
    if (m_chips.front())
        updateChips();
}

void SkillsHubView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_store.loadIfNeeded();
    // Re-syncs the refresh button with the store's current loading state on each show.
    m_refresh->setEnabled(!m_store.isLoading());
    if (m_filter == SkillFilter::team)
        m_teams->rebuild();
}

void SkillsHubView::writeSkillFile(const QString &path, const QByteArray &bytes, bool replace)
{
    // The write runs on the thread pool and the outcome is handled on the main thread. exists
    // means a differing file is already there.
    QtConcurrent::run([path, bytes, replace] { return SkillFiles::write(path, bytes, replace); })
        .then(MainThread::anchor(), MainThread::guarded(this, [this, path, bytes](SkillFiles::Outcome outcome) {
            if (outcome == SkillFiles::Outcome::exists) {
                const QString fileName = QFileInfo(path).fileName();
                const bool replaceIt =
                    m_askReplace ? m_askReplace(fileName)
                                 : QMessageBox::question(this, QStringLiteral("Replace skill?"),
                                                         QStringLiteral("A skill file named \u201C%1\u201D already exists "
                                                                        "with other content. Replace it?")
                                                             .arg(fileName),
                                                         QMessageBox::Yes | QMessageBox::Cancel,
                                                         QMessageBox::Cancel) == QMessageBox::Yes;
                if (replaceIt) {
                    // Writes again with replace set, so the second attempt cannot come back as
                    // exists and ask again.
                    writeSkillFile(path, bytes, true);
                    return;
                }
                // A declined replace emits an empty path and skips the reload.
                Q_EMIT skillFileWritten(QString());
                return;
            }
            if (m_onReload)
                m_onReload();
            // Written or failed, the callback reloads the local list. The signal carries the path
            // only when the write did not fail.
            Q_EMIT skillFileWritten(outcome == SkillFiles::Outcome::failed ? QString() : path);
        }));
}

void SkillsHubView::importFile(const QString &source)
{
    QtConcurrent::run([source] { return SkillFiles::readText(source); })
        .then(MainThread::anchor(), MainThread::guarded(this, [this, source](const std::optional<QString> &text) {
            // The target is named after the source's base name (everything before the last dot)
            // inside the global skills folder. An unreadable file or no usable target emits an
            // empty path without writing.
            const auto target = SkillFiles::fileFor(SkillFiles::globalSkillsFolder(), QFileInfo(source).completeBaseName());
            if (!text || !target) {
                Q_EMIT skillFileWritten(QString());
                return;
            }
            writeSkillFile(*target, text->toUtf8(), false);
        }));
}

void SkillsHubView::saveSkillLocally(const Skill &skill)
{
    const auto target = SkillFiles::fileFor(SkillFiles::globalSkillsFolder(), skill.name);
    // With no usable target for the skill's name, the local list is still reloaded and an empty
    // path is emitted.
    if (!target) {
        if (m_onReload)
            m_onReload();
        Q_EMIT skillFileWritten(QString());
        return;
    }
    writeSkillFile(*target, SkillFiles::localText(skill).toUtf8(), false);
}

TeamAdminSheet *SkillsHubView::adminSheet() const
{
    return m_adminSheet;
}

ShareToTeamSheet *SkillsHubView::shareSheet() const
{
    return m_shareSheet;
}

TeamSkillEditSheet *SkillsHubView::editSheet() const
{
    return m_editSheet;
}

void SkillsHubView::openShare(const CustomItem &item)
{
    // A previous share sheet is scheduled for deletion before its replacement is built from the
    // store's current teams.
    if (m_shareSheet)
        m_shareSheet->deleteLater();
    m_shareSheet = new ShareToTeamSheet(item, m_store.teams(), this);
    connect(m_shareSheet, &ShareToTeamSheet::shared, &m_store, &SkillsHubStore::load);
    // Each sheet deletes itself once it finishes, whether accepted or rejected.
    connect(m_shareSheet, &QDialog::finished, m_shareSheet, &QObject::deleteLater);
    m_shareSheet->open();
}

void SkillsHubView::openTeamSettings(const Team &team)
{
    if (m_adminSheet)
        m_adminSheet->deleteLater();
    // A team without an id uses an empty key for both the member lookup and the refresh matching
    // below.
    const QString teamId = team.id.value_or(QString());
    m_adminSheet = new TeamAdminSheet(team, m_store.teamMembers().value(teamId), this);
    TeamAdminSheet *sheet = m_adminSheet;
    connect(sheet, &TeamAdminSheet::refreshRequested, &m_store, &SkillsHubStore::load);
    connect(sheet, &TeamAdminSheet::dismissed, sheet, &QObject::deleteLater);
    // The open sheet follows the reloaded team (a new key, fewer members).
    connect(&m_store, &SkillsHubStore::changed, sheet, [this, sheet, teamId] {
        for (const Team &current : m_store.teams()) {
            if (current.id.value_or(QString()) == teamId)
                sheet->setTeam(current, m_store.teamMembers().value(teamId));
        }
    });
    sheet->open();
}

void SkillsHubView::openEditor(const Skill &skill, const QString &teamId, bool review)
{
    if (m_editSheet)
        m_editSheet->deleteLater();
    // Review mode is used for skills that come from reviewRequested. Their team id is the skill's
    // own orgId, or empty when it has none.
    m_editSheet = new TeamSkillEditSheet(skill, teamId,
                                         review ? TeamSkillEditSheet::Mode::review : TeamSkillEditSheet::Mode::edit, this);
    TeamSkillEditSheet *sheet = m_editSheet;
    // Save and delete both hide the sheet, schedule its deletion and reload the store.
    auto closeAndReload = [this, sheet] {
        sheet->hide();
        sheet->deleteLater();
        m_store.load();
    };
    connect(sheet, &TeamSkillEditSheet::saved, this, closeAndReload);
    connect(sheet, &TeamSkillEditSheet::deleted, this, closeAndReload);
    connect(sheet, &TeamSkillEditSheet::accepted, this, [this](const Skill &accepted) {
        // An accepted skill goes to the active skills store when the app state has one.
        if (ActiveSkillsStore *active = ActiveSkillsStore::of(m_appState))
            active->accept(accepted);
    });
    // Cancelling deletes the sheet without reloading.
    connect(sheet, &QDialog::rejected, sheet, &QObject::deleteLater);
    sheet->open();
}

} // namespace corvane

/*
 * A collapsible "Teams" section that lists the user's teams from SkillsHubStore as cards, each of
 * which opens into rows of the team's shared skills. All content is discarded and rebuilt whenever
 * the store changes, its loading state flips, the accepted active skills change, or the user
 * toggles the section or a card; m_expanded and m_expandedTeamId keep what is open across these
 * rebuilds. The section performs no team action itself: join, create, settings, review, edit,
 * delete and get clicks are emitted as signals carrying the team or skill, for the host to handle.
 * Edit and delete buttons appear only on skills that canChange allows.
 */
#include "Views/Skills/TeamSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Services/FirebaseService.h"
#include "ViewModels/ActiveSkillsStore.h"
#include "ViewModels/SkillsHubStore.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"

namespace corvane {

namespace {

// Teal marks the section's action colour: pills, team icons and skill icons.
const QColor kTeal(48, 176, 199);
const QColor kGrey(128, 128, 128);

// A flat teal button whose accessible name is its visible text; used for both the header's and the
// empty state's Join and Create.
QPushButton *pill(const QString &name, const QString &icon, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(SymbolIcon::icon(icon, kTeal), text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setFlat(true);
    ThemeStyle::setTextColor(button, kTeal);
    return button;
}

// Grey regular text for secondary labels, 10 points unless a size is given, scaled by the shared
// zoom.
QLabel *small(const QString &text, QWidget *parent, double points = 10)
{
    auto *label = new QLabel(text, parent);
    label->setFont(CVDesignTokens::systemFont(points, CVDesignTokens::Weight::regular, false, CVDesignTokens::shared().zoom()));
    ThemeStyle::setTextColor(label, kGrey);
    return label;
}

} // namespace

// The header row is built once and stays across rebuilds; everything below it goes into m_content,
// which rebuild empties and refills.
TeamSection::TeamSection(SkillsHubStore &store, ActiveSkillsStore *activeSkills, QWidget *parent)
    : QWidget(parent), m_store(store), m_activeSkills(activeSkills)
{
    setObjectName(QStringLiteral("skillsTeamSection"));
    setAccessibleName(QStringLiteral("Teams"));
    const CVDesignTokens &t = CVDesignTokens::shared();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(t.px(12), t.px(8), t.px(12), t.px(8));
    m_header = new QPushButton(SymbolIcon::icon(QStringLiteral("person.2"), kTeal), QStringLiteral("Teams"), this);
    m_header->setObjectName(QStringLiteral("teamsSectionHeader"));
    m_header->setAccessibleName(QStringLiteral("Teams"));
    m_header->setFlat(true);
    connect(m_header, &QPushButton::clicked, this, &TeamSection::toggleExpanded);
    headerRow->addWidget(m_header);
    headerRow->addStretch(1);
    auto *join = pill(QStringLiteral("teamsJoinButton"), QStringLiteral("key"), QStringLiteral("Join"), this);
    connect(join, &QPushButton::clicked, this, &TeamSection::joinRequested);
    headerRow->addWidget(join);
    auto *create = pill(QStringLiteral("teamsCreateButton"), QStringLiteral("plus"), QStringLiteral("Create"), this);
    connect(create, &QPushButton::clicked, this, &TeamSection::createRequested);
    headerRow->addWidget(create);
    // Kept so rebuild can show or hide them as the service's configuration changes.
    m_join = join;
    m_create = create;
    column->addLayout(headerRow);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    column->addLayout(m_content);
    column->addStretch(1);
    // Both store signals lead to a full rebuild, so a finished load replaces the blank loading
    // view with cards or the empty state.
    connect(&store, &SkillsHubStore::changed, this, &TeamSection::rebuild);
    connect(&store, &SkillsHubStore::loadingChanged, this, &TeamSection::rebuild);
    // The active-skills store is optional; without it no row ever shows a Changed button.
    if (activeSkills)
        connect(activeSkills, &ActiveSkillsStore::acceptedChanged, this, &TeamSection::rebuild);
    // Builds the first state from what the store already holds.
    rebuild();
}

// Adds an "s" for any count but one: (1, "skill") gives "1 skill", (0, "skill") gives "0 skills",
// (3, "member") gives "3 members".
QString TeamSection::countText(int count, const QString &noun)
{
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

// With nobody signed in nothing may be changed; otherwise the skill's author may, and so may the
// owner of the team when one is given.
bool TeamSection::canChange(const Skill &skill, const Team *team, const std::optional<QString> &userId)
{
    if (!userId)
        return false;
    return skill.authorId == *userId || (team && team->ownerId == *userId);
}

void TeamSection::toggleExpanded()
{
    m_expanded = !m_expanded;
    rebuild();
}

// A click on the open team closes it and a click on another opens that one instead, so at most one
// card is open.
void TeamSection::toggleTeam(const QString &teamId)
{
    m_expandedTeamId = m_expandedTeamId == teamId ? std::nullopt : std::optional<QString>(teamId);
    rebuild();
}

void TeamSection::rebuild()
{
    // deleteLater rather than delete: a rebuild can start from a click on a button inside these
    // widgets, such as a card header, and that button must outlive its own signal.
    while (QLayoutItem *item = m_content->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const bool configured = FirebaseService::isConfigured();
    // Without configuration Join and Create are hidden even while the section is collapsed.
    m_join->setVisible(configured);
    m_create->setVisible(configured);
    m_header->setIcon(SymbolIcon::icon(m_expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), kGrey));
    // A collapsed section only updates its chevron and shows no content.
    if (!m_expanded)
        return;
    const CVDesignTokens &t = CVDesignTokens::shared();
    if (!configured) {
        auto *off = small(FirebaseService::notConfiguredText, this, 12);
        off->setObjectName(QStringLiteral("teamsNotConfigured"));
        off->setAlignment(Qt::AlignCenter);
        off->setContentsMargins(0, t.px(20), 0, t.px(20));
        m_content->addWidget(off);
        return;
    }
    if (m_store.teams().isEmpty()) {
        // While the first load runs with no teams yet, the content stays blank instead of flashing
        // the empty state.
        if (m_store.isLoading())
            return;
        auto *empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("teamsEmptyState"));
        auto *column = new QVBoxLayout(empty);
        column->setContentsMargins(0, t.px(20), 0, t.px(20));
        column->setSpacing(t.px(8));
        auto *title = small(QStringLiteral("No teams yet"), empty, 12);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        auto *hint = small(QStringLiteral("Join with a key or create one to share skills with your team"), empty, 11);
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        column->addWidget(hint);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *join = pill(QStringLiteral("teamsEmptyJoinButton"), QStringLiteral("key"), QStringLiteral("Join"), empty);
        connect(join, &QPushButton::clicked, this, &TeamSection::joinRequested);
        row->addWidget(join);
        auto *create = pill(QStringLiteral("teamsEmptyCreateButton"), QStringLiteral("plus"), QStringLiteral("Create"), empty);
        connect(create, &QPushButton::clicked, this, &TeamSection::createRequested);
        row->addWidget(create);
        row->addStretch(1);
        column->addLayout(row);
        m_content->addWidget(empty);
        return;
    }
    for (const Team &team : m_store.teams())
        m_content->addWidget(teamCard(team));
}

QWidget *TeamSection::teamCard(const Team &team)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    // A team without an id uses the empty string, which drives both the lookups and the object
    // names.
    const QString teamId = team.id.value_or(QString());
    // value() returns an empty list for a team the store has no entries for, which counts as 0.
    const QList<Skill> skills = m_store.teamSkills().value(teamId);
    const QList<TeamMember> members = m_store.teamMembers().value(teamId);
    const bool open = m_expandedTeamId == teamId;
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("teamCard-") + teamId);
    card->setAccessibleName(team.name);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(t.px(8), t.px(3), t.px(8), t.px(3));
    column->setSpacing(0);
    auto *headerRow = new QHBoxLayout;
    auto *header = new QPushButton(SymbolIcon::icon(QStringLiteral("person.2.fill"), kTeal), team.name, card);
    header->setObjectName(QStringLiteral("teamCardHeader-") + teamId);
    header->setAccessibleName(team.name);
    header->setFlat(true);
    header->setFont(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::semibold, false, t.zoom()));
    connect(header, &QPushButton::clicked, this, [this, teamId] { toggleTeam(teamId); });
    headerRow->addWidget(header);
    auto *counts = small(countText(int(skills.size()), QStringLiteral("skill")) + QStringLiteral(" \u00B7 ") +
                             countText(int(members.size()), QStringLiteral("member")),
                         card);
    counts->setObjectName(QStringLiteral("teamCardCounts-") + teamId);
    headerRow->addWidget(counts);
    headerRow->addStretch(1);
    auto *gear = new QPushButton(SymbolIcon::icon(QStringLiteral("gearshape"), kGrey), QString(), card);
    gear->setObjectName(QStringLiteral("teamSettingsButton-") + teamId);
    gear->setAccessibleName(QStringLiteral("Team settings"));
    gear->setToolTip(QStringLiteral("Team settings"));
    gear->setFlat(true);
    // The team is copied into the lambda, so the signal carries it even after the store's list is
    // rebuilt.
    connect(gear, &QPushButton::clicked, this, [this, team] { Q_EMIT settingsRequested(team); });
    headerRow->addWidget(gear);
    column->addLayout(headerRow);
    // A closed card shows only its header row: name, counts and the settings button.
    if (!open)
        return card;
    column->addWidget(ThemeStyle::divider(card));
    if (skills.isEmpty()) {
        auto *none = small(QStringLiteral("No shared skills yet \u2014 share a local skill using the arrow button"), card, 11);
        none->setObjectName(QStringLiteral("teamCardNoSkills"));
        none->setContentsMargins(t.px(12), t.px(12), t.px(12), t.px(12));
        column->addWidget(none);
        return card;
    }
    // Finds the store's own team with this id for canChange; if none matches it stays null and
    // only authors may change a skill.
    const Team *owner = nullptr;
    for (const Team &candidate : m_store.teams()) {
        if (candidate.id.value_or(QString()) == teamId) {
            owner = &candidate;
            break;
        }
    }
    for (const Skill &skill : skills)
        column->addWidget(skillRow(skill, teamId, owner));
    return card;
}

QWidget *TeamSection::skillRow(const Skill &skill, const QString &teamId, const Team *team)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    // Object names use the skill id, or end at the dash when the skill has none.
    const QString id = skill.id.value_or(QString());
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("teamSkillRow-") + id);
    row->setAccessibleName(skill.name);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(t.px(12), t.px(6), t.px(12), t.px(6));
    line->setSpacing(t.px(10));
    auto *icon = new QLabel(row);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("terminal"), kTeal).pixmap(t.px(16), t.px(16)));
    line->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(t.px(1));
    auto *name = new QLabel(skill.name, row);
    name->setFont(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::medium, false, t.zoom()));
    texts->addWidget(name);
    if (!skill.description.isEmpty())
        texts->addWidget(small(skill.description.simplified(), row));
    line->addLayout(texts, 1);
    // Shown only for a skill that is both active and changed, and clicking it asks for a review of
    // the new version.
    if (m_activeSkills && m_activeSkills->isActive(skill) && m_activeSkills->isChanged(skill)) {
        auto *changed = new QPushButton(QStringLiteral("Changed"), row);
        changed->setObjectName(QStringLiteral("teamSkillChangedButton-") + id);
        changed->setAccessibleName(QStringLiteral("Changed: review ") + skill.name);
        changed->setToolTip(QStringLiteral("Your agents still get the version you accepted"));
        changed->setFlat(true);
        ThemeStyle::setTextColor(changed, QColor(255, 149, 0));
        connect(changed, &QPushButton::clicked, this, [this, skill] { Q_EMIT reviewRequested(skill); });
        line->addWidget(changed);
    }
    line->addWidget(small(QStringLiteral("by @") + skill.authorLogin, row, 9));
    // Checked on every rebuild against the user currently signed in.
    if (canChange(skill, team, FirebaseService::currentUserId())) {
        auto *edit = new QPushButton(SymbolIcon::icon(QStringLiteral("pencil"), kGrey), QString(), row);
        edit->setObjectName(QStringLiteral("teamSkillEditButton-") + id);
        edit->setAccessibleName(QStringLiteral("Edit skill"));
        edit->setToolTip(QStringLiteral("Edit skill"));
        edit->setFlat(true);
        connect(edit, &QPushButton::clicked, this, [this, skill, teamId] { Q_EMIT editRequested(skill, teamId); });
        line->addWidget(edit);
        auto *remove = new QPushButton(SymbolIcon::icon(QStringLiteral("trash"), QColor(255, 59, 48, 178)), QString(), row);
        remove->setObjectName(QStringLiteral("teamSkillDeleteButton-") + id);
        remove->setAccessibleName(QStringLiteral("Delete skill"));
        remove->setToolTip(QStringLiteral("Delete skill"));
        remove->setFlat(true);
        connect(remove, &QPushButton::clicked, this, [this, skill] { Q_EMIT deleteRequested(skill); });
        line->addWidget(remove);
    }
    // Every row has a Get button, whatever the user's rights.
    auto *get = new QPushButton(QStringLiteral("Get"), row);
    get->setObjectName(QStringLiteral("teamSkillGetButton-") + id);
    get->setAccessibleName(QStringLiteral("Get ") + skill.name);
    get->setToolTip(QStringLiteral("Download to your local skills"));
    connect(get, &QPushButton::clicked, this, [this, skill] { Q_EMIT getRequested(skill); });
    line->addWidget(get);
    return row;
}

} // namespace corvane

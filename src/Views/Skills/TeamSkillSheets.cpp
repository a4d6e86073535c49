/*
 * Provides two team-skill dialogs built on TeamSheetFrame. ShareToTeamSheet shows the available
 * teams as checkable rows and reads the item's companion files on a worker thread. Only once a
 * team is picked and the files are listed does it publish a new private Skill, version 1, under
 * that team. TeamSkillEditSheet either edits a team skill and publishes the edited copy, or, in
 * review mode, shows it read-only with a button that emits accepted(). Both sheets guard their
 * main action with a busy flag and report backend failures in the frame's error label while
 * staying open.
 */
#include <cstdio>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/TextTools.h"
#include "Platform/MainThread.h"
#include "Services/FirebaseService.h"
#include "Services/SkillFiles.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Skills/TeamSheets.h"

namespace corvane {

namespace {

// Teal marks the chosen team row; red is used for the delete button's icon and text.
const QColor kTeal(48, 176, 199);
const QColor kRed(255, 59, 48);

// Small grey semibold label placed above each field of the edit sheet.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::semibold, false, CVDesignTokens::shared().zoom()));
    ThemeStyle::setTextColor(label, QColor(128, 128, 128));
    return label;
}

} // namespace

ShareToTeamSheet::ShareToTeamSheet(const CustomItem &item, const QList<Team> &teams, QWidget *parent)
    : TeamSheetFrame(QStringLiteral("shareToTeamSheet"), QStringLiteral("Share to Team"), parent), m_item(item),
      m_teams(teams)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    setFixedWidth(t.px(380));
    auto *intro = new QLabel(QStringLiteral("Share \u201C%1\u201D with a team.").arg(item.name), this);
    intro->setObjectName(QStringLiteral("shareToTeamIntro"));
    intro->setWordWrap(true);
    body()->addWidget(intro);
    // One flat, checkable button per team, in list order. The click passes the index i, not the
    // team id, to selectTeam, so m_rows and m_teams must stay parallel.
    for (int i = 0; i < teams.size(); ++i) {
        auto *row = new QPushButton(SymbolIcon::icon(QStringLiteral("circle"), QColor(128, 128, 128)), teams.at(i).name, this);
        row->setObjectName(QStringLiteral("shareToTeamRow%1").arg(i));
        row->setAccessibleName(QStringLiteral("Team ") + teams.at(i).name);
        row->setFlat(true);
        row->setCheckable(true);
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 10px;"));
        connect(row, &QPushButton::clicked, this, [this, i] { selectTeam(i); });
        body()->addWidget(row);
        m_rows << row;
    }
    // Shown until the companion-file read finishes; Share stays disabled until then.
    m_filesLabel = new QLabel(QStringLiteral("Looking for files to send along\u2026"), this);
    m_filesLabel->setObjectName(QStringLiteral("shareToTeamFiles"));
    m_filesLabel->setWordWrap(true);
    m_filesLabel->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular, false, t.zoom()));
    body()->addWidget(m_filesLabel);
    buttons()->addStretch(1);
    QPushButton *cancel = addButton(QStringLiteral("shareToTeamCancelButton"), QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_share = addButton(QStringLiteral("shareToTeamShareButton"), QStringLiteral("Share"), true);
    connect(m_share, &QPushButton::clicked, this, &ShareToTeamSheet::share);
    updateButtons();
    // The files that go along are read now, off the GUI thread, and listed before anything is sent.
    QtConcurrent::run([item] { return SkillFiles::companionFiles(item); })
        .then(MainThread::anchor(), MainThread::guarded(this, [this](const QMap<QString, QString> &files) {
            // The map's keys are file names, and QMap keeps them sorted. For example, files "b.md"
            // and "a.py" are listed as "Also sent: a.py, b.md".
            m_files = files;
            // Setting this flag is what lets Share enable once a team is also chosen; filesReady()
            // tells observers the list is final.
            m_filesListed = true;
            m_filesLabel->setText(files.isEmpty() ? QStringLiteral("Only the skill's own file is shared.")
                                                  : QStringLiteral("Also sent: ") + QStringList(files.keys()).join(QStringLiteral(", ")));
            updateButtons();
            Q_EMIT filesReady();
        }));
}

void ShareToTeamSheet::selectTeam(int row)
{
    // Out-of-range rows are ignored and leave the previous choice intact.
    if (row < 0 || row >= m_teams.size())
        return;
    // A team without an id still counts as chosen, with an empty id string, because m_selected
    // only has to hold a value for Share to enable.
    m_selected = m_teams.at(row).id.value_or(QString());
    // Exactly one row ends up checked. With rows A and B and row 1 chosen, B gets the teal
    // checkmark and A returns to the grey circle, overriding whatever the click toggled.
    for (int i = 0; i < m_rows.size(); ++i) {
        const bool chosen = i == row;
        m_rows.at(i)->setChecked(chosen);
        m_rows.at(i)->setIcon(chosen ? SymbolIcon::icon(QStringLiteral("checkmark.circle.fill"), kTeal)
                                     : SymbolIcon::icon(QStringLiteral("circle"), QColor(128, 128, 128)));
    }
    updateButtons();
}

void ShareToTeamSheet::updateButtons()
{
    // Share needs all three: a chosen team, no share in flight, and the file list read.
    m_share->setEnabled(m_selected.has_value() && !m_sharing && m_filesListed);
}

void ShareToTeamSheet::share()
{
    // Repeats updateButtons' checks because share() is public.
    if (!m_selected || m_sharing || !m_filesListed)
        return;
    const auto userId = FirebaseService::currentUserId();
    if (!userId) {
        showError(QStringLiteral("Not signed in"));
        return;
    }
    m_sharing = true;
    updateButtons();
    // The id is copied now, so a later selectTeam during the request does not change where this
    // skill goes.
    const QString teamId = *m_selected;
    FirebaseService::currentLogin().then(MainThread::anchor(), MainThread::guarded(this, [this, teamId, userId = *userId](const std::optional<QString> &login) {
        if (!login) {
            m_sharing = false;
            updateButtons();
            showError(QStringLiteral("Not signed in to GitHub."));
            return;
        }
        // A brand-new skill with no id: private, version 1, authored by the current user and filed
        // under the team through orgId, with its created and updated times both set to now.
        Skill skill;
        skill.name = m_item.name;
        skill.description = m_item.description;
        skill.instructions = m_item.content;
        skill.authorId = userId;
        skill.authorLogin = *login;
        skill.orgId = teamId;
        skill.isPublic = false;
        skill.version = 1;
        skill.createdAt = QDateTime::currentDateTimeUtc();
        skill.updatedAt = QDateTime::currentDateTimeUtc();
        // files is left unset when there are no companion files, rather than set to an empty map.
        if (!m_files.isEmpty())
            skill.files = m_files;
        FirebaseService::publishSkill(skill).then(MainThread::anchor(), MainThread::guarded(this, [this](const FirebaseResult<void> &published) {
            m_sharing = false;
            updateButtons();
            if (!published) {
                const QString text = published.error().description();
                // The failure text is written to stdout and flushed at once, as well as shown in
                // the error label.
                std::fprintf(stdout, "ShareToTeam publish failed: %s\n", text.toUtf8().constData());
                std::fflush(stdout);
                showError(text);
                return;
            }
            clearError();
            Q_EMIT shared();
            // Success emits shared() before hiding the sheet.
            hide();
        }));
    }));
}

// Mode picks the object name and the title. Review gives "Review Skill"; edit gives "Edit Skill"
// when the skill has an id and "New Team Skill" when it does not.
TeamSkillEditSheet::TeamSkillEditSheet(const Skill &skill, const QString &teamId, Mode mode, QWidget *parent)
    : TeamSheetFrame(mode == Mode::edit ? QStringLiteral("teamSkillEditSheet") : QStringLiteral("teamSkillReviewSheet"),
                     mode == Mode::review ? QStringLiteral("Review Skill")
                                          : (skill.id ? QStringLiteral("Edit Skill") : QStringLiteral("New Team Skill")),
                     parent),
      m_skill(skill), m_teamId(teamId), m_mode(mode)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    setFixedSize(t.px(460), t.px(480));
    // Review mode makes every field read-only and adds an explanatory note above them.
    const bool readOnly = mode == Mode::review;
    if (readOnly) {
        auto *note = new QLabel(QStringLiteral("This team skill changed since your agents last got it. "
                                               "They get this version only once you use it."),
                                this);
        note->setObjectName(QStringLiteral("teamSkillReviewNote"));
        note->setWordWrap(true);
        body()->addWidget(note);
    }
    body()->addWidget(caption(QStringLiteral("Name"), this));
    m_name = new QLineEdit(skill.name, this);
    m_name->setObjectName(QStringLiteral("teamSkillNameField"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    m_name->setPlaceholderText(QStringLiteral("my-skill"));
    m_name->setReadOnly(readOnly);
    body()->addWidget(m_name);
    body()->addWidget(caption(QStringLiteral("Description"), this));
    m_description = new QLineEdit(skill.description, this);
    m_description->setObjectName(QStringLiteral("teamSkillDescriptionField"));
    m_description->setAccessibleName(QStringLiteral("Description"));
    m_description->setPlaceholderText(QStringLiteral("What this skill does..."));
    m_description->setReadOnly(readOnly);
    body()->addWidget(m_description);
    body()->addWidget(caption(QStringLiteral("Instructions"), this));
    m_instructions = new QPlainTextEdit(skill.instructions, this);
    m_instructions->setObjectName(QStringLiteral("teamSkillInstructionsField"));
    m_instructions->setAccessibleName(QStringLiteral("Instructions"));
    m_instructions->setMinimumHeight(t.px(180));
    m_instructions->setFont(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::regular, true, t.zoom()));
    m_instructions->setReadOnly(readOnly);
    body()->addWidget(m_instructions, 1);

    // Delete and the saving label exist only in edit mode. In review mode m_delete and m_progress
    // stay null, which is why updateButtons returns early for review.
    if (!readOnly) {
        m_delete = new QPushButton(SymbolIcon::icon(QStringLiteral("trash"), kRed), QStringLiteral("Delete"), this);
        m_delete->setObjectName(QStringLiteral("teamSkillDeleteButton"));
        m_delete->setAccessibleName(QStringLiteral("Delete"));
        m_delete->setFlat(true);
        ThemeStyle::setTextColor(m_delete, kRed);
        // Delete shows only for a skill that already has an id, matching deleteSkill, which does
        // nothing without one.
        m_delete->setVisible(skill.id.has_value());
        connect(m_delete, &QPushButton::clicked, this, &TeamSkillEditSheet::deleteSkill);
        buttons()->addWidget(m_delete);
        m_progress = new QLabel(QStringLiteral("Saving..."), this);
        m_progress->setObjectName(QStringLiteral("teamSkillSaving"));
        m_progress->hide();
        buttons()->addWidget(m_progress);
    }
    buttons()->addStretch(1);
    QPushButton *cancel = addButton(QStringLiteral("teamSkillCancelButton"), QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Review mode stops here: its button emits accepted() with the skill as given and then hides.
    // No name-change hook or updateButtons call is set up.
    if (readOnly) {
        m_save = addButton(QStringLiteral("teamSkillUseButton"), QStringLiteral("Use this version"), true);
        connect(m_save, &QPushButton::clicked, this, [this] {
            Q_EMIT accepted(m_skill);
            hide();
        });
        return;
    }
    m_save = addButton(QStringLiteral("teamSkillSaveButton"), QStringLiteral("Save"), true);
    connect(m_save, &QPushButton::clicked, this, &TeamSkillEditSheet::save);
    connect(m_name, &QLineEdit::textChanged, this, &TeamSkillEditSheet::updateButtons);
    updateButtons();
}

void TeamSkillEditSheet::updateButtons()
{
    if (m_mode == Mode::review)
        return;
    // Example: the name "my-skill" with no save running enables Save, while a name of "  "
    // disables it. Description and instructions never affect the button.
    m_save->setEnabled(!m_saving && !TextTools::trimSpacesAndTabs(m_name->text()).isEmpty());
    m_progress->setVisible(m_saving);
}

void TeamSkillEditSheet::save()
{
    if (m_mode == Mode::review || m_saving || TextTools::trimSpacesAndTabs(m_name->text()).isEmpty())
        return;
    m_saving = true;
    updateButtons();
    // Edits go into a copy, so m_skill stays as it was if publishing fails; the copy keeps the
    // original id, version and createdAt.
    Skill copy = m_skill;
    // Name and description are trimmed of spaces and tabs; instructions are sent exactly as typed.
    copy.name = TextTools::trimSpacesAndTabs(m_name->text());
    copy.description = TextTools::trimSpacesAndTabs(m_description->text());
    copy.instructions = m_instructions->toPlainText();
    copy.orgId = m_teamId;
    // Mutable so the author fields can be written into this lambda's own copy before it is passed
    // on.
    auto afterSignIn = [this, copy]() mutable {
        const auto userId = FirebaseService::currentUserId();
        if (!userId) {
            showError(QStringLiteral("Not signed in"));
            m_saving = false;
            updateButtons();
            return;
        }
        // The current user becomes the author, whoever wrote the skill before.
        copy.authorId = *userId;
        FirebaseService::currentLogin().then(MainThread::anchor(), MainThread::guarded(this, [this, copy](const std::optional<QString> &login) mutable {
            // Without a login the copy keeps whatever authorLogin it already had.
            if (login)
                copy.authorLogin = *login;
            copy.updatedAt = QDateTime::currentDateTimeUtc();
            FirebaseService::publishSkill(copy).then(MainThread::anchor(), MainThread::guarded(this, [this](const FirebaseResult<void> &published) {
                m_saving = false;
                updateButtons();
                if (!published) {
                    showError(published.error().description());
                    return;
                }
                clearError();
                // Success only clears the error and emits saved(); the sheet does not hide itself
                // here.
                Q_EMIT saved();
            }));
        }));
    };
    if (FirebaseService::currentUserId()) {
        afterSignIn();
        return;
    }
    // The sign-in result is not inspected: afterSignIn checks the user id again and shows "Not
    // signed in" if it is still missing.
    FirebaseService::signInWithGitHub().then(MainThread::anchor(), MainThread::guarded(this, [afterSignIn](const FirebaseResult<void> &) mutable { afterSignIn(); }));
}

void TeamSkillEditSheet::deleteSkill()
{
    // No id means nothing is stored yet, so there is nothing to delete.
    if (!m_skill.id)
        return;
    // A failure shows in the error label; a success clears it and emits deleted().
    FirebaseService::deleteSkill(*m_skill.id).then(MainThread::anchor(), MainThread::guarded(this, [this](const FirebaseResult<void> &outcome) {
        if (!outcome) {
            showError(outcome.error().description());
            return;
        }
        clearError();
        Q_EMIT deleted();
    }));
}

} // namespace corvane

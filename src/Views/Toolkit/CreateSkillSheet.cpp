/*
 * Implements the sheet that creates a skill file. The static helpers turn a typed name into
 * kebab-case, make a heading from it, check the form and compose the file's text. The constructor
 * lays the form out with CreateSheetParts and connects the name and description edits to
 * updateState. updateState keeps the kebab preview, the character counter and the create button
 * current. createSkill snapshots the form, marks the sheet busy and runs the file creation through
 * ToolkitWork. It reports the result in the sheet on failure, or through creationFinished and
 * onCreated on success.
 */
#include "Views/Toolkit/CreateSkillSheet.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include "Platform/TextTools.h"
#include "Services/ClaudeCustomizeService.h"
#include "ViewModels/AppState.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Toolkit/CreateSheetParts.h"
#include "Views/Toolkit/ToolkitWork.h"

namespace corvane {

// Lower-cases the name, turns underscores and spaces into hyphens, keeps only graphemes whose
// first code point is a letter or number, and collapses runs of hyphens. For example, "My_Skill
// Name!" becomes "my-skill--name!", then "my-skill-name". A dropped grapheme between hyphens still
// collapses them: "a-!-b" gives "a-b". The result can be empty, for example from "!!!".
QString CreateSkillSheet::kebabName(const QString &name)
{
    const QString lower = name.toLower().replace(u'_', u'-').replace(u' ', u'-');
    QString kept;
    // Walking grapheme clusters keeps a letter and its combining marks together, so an accented
    // letter written as two code points is kept whole rather than losing its mark.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    while (finder.toNextBoundary() > 0) {
        const QStringView grapheme = QStringView(lower).mid(start, finder.position() - start);
        start = finder.position();
        if (grapheme == u"-") {
            if (!kept.endsWith(u'-'))
                kept += u'-';
            continue;
        }
        const auto codePoints = grapheme.toUcs4();
        if (!codePoints.isEmpty() && QChar::isLetterOrNumber(codePoints.first()))
            kept += grapheme;
    }
    // Leading and trailing hyphens are trimmed last, after collapsing, so "-x-" yields "x".
    while (kept.startsWith(u'-'))
        kept.remove(0, 1);
    while (kept.endsWith(u'-'))
        kept.chop(1);
    return kept;
}

// Upper-cases the first grapheme of each hyphen-separated word and joins the words with spaces, so
// "analyze-figma-designs" gives "Analyze Figma Designs". Empty parts, as from a doubled hyphen,
// are skipped.
QString CreateSkillSheet::title(const QString &kebab)
{
    QStringList words;
    for (const QString &word : kebab.split(u'-', Qt::SkipEmptyParts)) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
        const qsizetype first = finder.toNextBoundary();
        words << QString(word.left(first).toUpper() + word.mid(first));
    }
    return words.join(u' ');
}

// Valid means that the kebab form of the name is non-empty, the description is not just
// whitespace, and its character count is at most kDescriptionLimit. The count is taken on the text
// as typed, before trimming.
bool CreateSkillSheet::isValid(const QString &name, const QString &description)
{
    return !kebabName(name).isEmpty() && !description.trimmed().isEmpty()
           && TextTools::characterCount(description) <= kDescriptionLimit;
}

// The file starts with a front-matter block that holds the name and the trimmed description, then
// a level-one heading from title. For example, "my-skill" with " Does X " gives "---\nname:
// my-skill\ndescription: Does X\n---\n\n# My Skill\n\n". Trimmed instructions follow with one
// closing newline; if they are empty, the starter template below follows instead.
QString CreateSkillSheet::fileText(const QString &kebab, const QString &description, const QString &instructions)
{
    const QString body = instructions.trimmed();
    QString text = QStringLiteral("---\nname: ") + kebab + QStringLiteral("\ndescription: ") + description.trimmed()
                   + QStringLiteral("\n---\n\n# ") + title(kebab) + QStringLiteral("\n\n");
    if (!body.isEmpty())
        return text + body + QStringLiteral("\n");
    return text
           + QStringLiteral("## Instructions\n\n"
                            "### Step 1: [First Major Step]\n"
                            "Clear explanation of what to do.\n\n"
                            "### Step 2: [Next Step]\n"
                            "Continue with the next step.\n\n"
                            "## Examples\n\n"
                            "### Example 1: [Common scenario]\n"
                            "User says: \"[example prompt]\"\n\n"
                            "Actions:\n"
                            "1. [First action]\n"
                            "2. [Second action]\n\n"
                            "Result: [Expected outcome]\n\n"
                            "## Common Issues\n\n"
                            "### [Error Name]\n"
                            "**Cause:** [What causes this]\n"
                            "**Solution:** [How to fix it]\n");
}

CreateSkillSheet::CreateSkillSheet(AppState &appState, std::function<void(const CustomItem &)> onCreated,
                                   std::function<void()> onDismiss, QWidget *parent)
    : QDialog(parent), m_appState(appState), m_onCreated(std::move(onCreated)), m_onDismiss(std::move(onDismiss))
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    // The accent colour is read once, so the icon and the preview keep this theme's colour for the
    // sheet's lifetime.
    const QColor accent = appState.currentTheme().accentColor.color();
    const CreateSheetParts::Frame frame = CreateSheetParts::frame(this, QStringLiteral("createSkill"),
                                                                  QStringLiteral("sparkles"), accent,
                                                                  QStringLiteral("New Skill"));
    QWidget *form = frame.form;
    QVBoxLayout *sections = frame.sections;

    sections->addWidget(CreateSheetParts::sectionLabel(QStringLiteral("Name"), form));
    m_name = new QLineEdit(form);
    m_name->setObjectName(QStringLiteral("skillNameField"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    m_name->setPlaceholderText(QStringLiteral("analyze-figma-designs"));
    sections->addWidget(m_name);
    // The preview row shows the name that will actually be written; updateState hides it whenever
    // the typed name is already in kebab form.
    m_preview = new QWidget(form);
    m_preview->setObjectName(QStringLiteral("skillKebabPreview"));
    auto *preview = new QHBoxLayout(m_preview);
    preview->setContentsMargins(0, 0, 0, 0);
    auto *arrow = new QLabel(m_preview);
    arrow->setPixmap(SymbolIcon::icon(QStringLiteral("arrow.right"), palette().color(QPalette::PlaceholderText))
                         .pixmap(t.px(10), t.px(10)));
    preview->addWidget(arrow);
    m_previewName = new QLabel(m_preview);
    m_previewName->setObjectName(QStringLiteral("skillKebabName"));
    m_previewName->setFont(CVFont::monoSmall());
    ThemeStyle::setTextColor(m_previewName, accent);
    preview->addWidget(m_previewName, 1);
    sections->addWidget(m_preview);
    sections->addWidget(
        CreateSheetParts::caption(QStringLiteral("Use kebab-case: lowercase letters, numbers, and hyphens only"), form));
    sections->addSpacing(t.px(12));

    sections->addWidget(CreateSheetParts::sectionLabel(QStringLiteral("Description"), form));
    sections->addWidget(
        CreateSheetParts::caption(QStringLiteral("What it does + When to use it + Key capabilities"), form));
    m_description = CreateSheetParts::textEditor(
        QStringLiteral("skillDescriptionField"), QStringLiteral("Description"),
        QStringLiteral("Analyzes Figma design files and generates developer handoff documentation. Use when user "
                       "uploads .fig files, asks for \"design specs\", \"component documentation\", or "
                       "\"design-to-code handoff\"."),
        80, false, form);
    sections->addWidget(m_description);
    m_counter = new QLabel(form);
    m_counter->setObjectName(QStringLiteral("skillDescriptionCounter"));
    m_counter->setFont(CVFont::monoTiny());
    m_counter->setAlignment(Qt::AlignRight);
    sections->addWidget(m_counter);
    sections->addSpacing(t.px(12));

    sections->addWidget(CreateSheetParts::sectionLabel(QStringLiteral("Instructions"), form));
    sections->addWidget(
        CreateSheetParts::caption(QStringLiteral("Leave empty for a starter template, or write your own"), form));
    m_instructions = CreateSheetParts::textEditor(
        QStringLiteral("skillInstructionsField"), QStringLiteral("Instructions"),
        QStringLiteral("## Instructions\n\n### Step 1: [First Major Step]\nClear explanation of what to do.\n\n"
                       "### Step 2: [Next Step]\nContinue with the next step.\n\n## Examples\n\n"
                       "### Example 1: [Common scenario]\nUser says: \"[example prompt]\"\nResult: [Expected outcome]"),
        180, true, form);
    sections->addWidget(m_instructions);
    sections->addSpacing(t.px(12));

    sections->addWidget(CreateSheetParts::sectionLabel(QStringLiteral("Scope"), form));
    // Without a repository only the global scope can hold the skill.
    m_scope = CreateSheetParts::scopePicker(QStringLiteral("skill"),
                                            appState.currentRepoPath().isEmpty() ? CustomItem::Scope::global
                                                                                 : CustomItem::Scope::project,
                                            form, sections);
    // The action bar must come after every section, because it appends the stretch that keeps the
    // form top-aligned.
    const CreateSheetParts::Actions actions =
        CreateSheetParts::actionBar(this, frame, QStringLiteral("createSkill"), QStringLiteral("Create Skill"));
    m_error = actions.error;
    m_create = actions.create;

    connect(m_create, &QPushButton::clicked, this, &CreateSkillSheet::createSkill);
    connect(m_name, &QLineEdit::textChanged, this, &CreateSkillSheet::updateState);
    connect(m_description, &QPlainTextEdit::textChanged, this, &CreateSkillSheet::updateState);
    // The initial call fills the counter with "0/1024" and disables create while the fields are
    // empty.
    updateState();
}

// The cast is valid because scopePicker uses int(scope) as each button's id, and one button is
// always checked from construction on.
CustomItem::Scope CreateSkillSheet::scope() const
{
    return CustomItem::Scope(m_scope->checkedId());
}

// QDialog::reject is not called, so Escape, the close button and Cancel leave the sheet open. The
// owner's onDismiss decides whether and how it goes away.
void CreateSkillSheet::reject()
{
    if (m_onDismiss)
        m_onDismiss();
}

void CreateSkillSheet::updateState()
{
    const QString kebab = kebabName(m_name->text());
    m_previewName->setText(kebab);
    // For example, typing "my-skill" hides the preview, while typing "My Skill" shows "my-skill".
    m_preview->setVisible(!m_name->text().isEmpty() && m_name->text() != kebab);
    const QString description = m_description->toPlainText();
    const qsizetype count = TextTools::characterCount(description);
    m_counter->setText(QStringLiteral("%1/%2").arg(count).arg(kDescriptionLimit));
    // The counter turns red only once the count passes the limit; exactly 1024 characters stays in
    // the placeholder colour.
    ThemeStyle::setTextColor(m_counter, count > kDescriptionLimit
                                            ? QColor(255, 59, 48)
                                            : palette().color(QPalette::PlaceholderText));
    // The button stays disabled while a creation runs, which together with the guard in
    // createSkill prevents a second file from being written.
    m_create->setEnabled(!m_busy && isValid(m_name->text(), description));
}

void CreateSkillSheet::createSkill()
{
    // The check is repeated here because Enter can reach the default button by paths other than a
    // click on an enabled one.
    if (m_busy || !isValid(m_name->text(), m_description->toPlainText()))
        return;
    const QString kebab = kebabName(m_name->text());
    const QString text = fileText(kebab, m_description->toPlainText(), m_instructions->toPlainText());
    const CustomItem::Scope chosen = scope();
    // The name, text, scope and repository path are copied into locals before the work starts. The
    // work lambda captures them by value and reads no widgets.
    const QString repo = m_appState.currentRepoPath();
    m_busy = true;
    m_error->hide();
    // Refreshes the create button so it is disabled for as long as m_busy is set.
    updateState();
    ToolkitWork::run(
        this,
        [kebab, chosen, repo, text] {
            return ClaudeCustomizeService::createItemWithText(kebab, CustomItem::ItemType::skill, chosen, repo, text);
        },
        [this](const std::expected<CustomItem, StateFile::Error> &created) {
            // The busy flag is cleared before anything else, so create is enabled again for
            // another try after a failure.
            m_busy = false;
            updateState();
            // On failure the form and its input stay as they are, and the error's description is
            // shown in the line above the buttons.
            if (!created) {
                m_error->setText(created.error().description());
                m_error->show();
                Q_EMIT creationFinished(false);
                return;
            }
            // creationFinished(true) is emitted before onCreated runs, so listeners see the
            // outcome before the owner acts on the new item.
            Q_EMIT creationFinished(true);
            if (m_onCreated)
                m_onCreated(*created);
        });
}

} // namespace corvane

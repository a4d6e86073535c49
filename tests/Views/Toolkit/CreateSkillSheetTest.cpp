/*
 * Tests for the skill-creation sheet: the static kebabName and title helpers, the fileText
 * template, a description limit that counts characters rather than UTF-16 units, and creation in
 * the project or global scope. init clears ~/.claude and creates a fresh repo and AppState before
 * each test, so the global-scope file from one run cannot trigger a refusal in the next.
 */
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "ViewModels/AppState.h"
#include "Views/Toolkit/CreateSkillSheet.h"
#include "support/AccessibleNames.h"
#include "support/FileFixtures.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using test::readBytes;
using test::writeFile;

namespace {
// The starter body fileText appends after the heading when the instructions are blank.
const QByteArray kStarter = "## Instructions\n\n### Step 1: [First Major Step]\nClear explanation of what to do.\n\n"
                            "### Step 2: [Next Step]\nContinue with the next step.\n\n## Examples\n\n"
                            "### Example 1: [Common scenario]\nUser says: \"[example prompt]\"\n\nActions:\n"
                            "1. [First action]\n2. [Second action]\n\nResult: [Expected outcome]\n\n"
                            "## Common Issues\n\n### [Error Name]\n**Cause:** [What causes this]\n"
                            "**Solution:** [How to fix it]\n";
} // namespace

class CreateSkillSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void kebabAndTitle_data();
    void kebabAndTitle();
    void fileText();
    void descriptionLimitCountsCharacters();
    void createsInTheChosenScope();

private:
    std::unique_ptr<QTemporaryDir> m_repoDir;
    std::unique_ptr<AppState> m_state;
};

void CreateSkillSheetTest::init()
{
    // Every symbol these screens draw is in the icon table.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^no icon mapped")));
    QDir(QDir::homePath() + "/.claude").removeRecursively();
    m_repoDir = std::make_unique<QTemporaryDir>();
    m_state = std::make_unique<AppState>();
    m_state->setCurrentRepoPath(m_repoDir->path());
}

void CreateSkillSheetTest::kebabAndTitle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kebab");
    QTest::addColumn<QString>("title");
    // Spaces, underscores and punctuation become single hyphens and letters are lowercased; title
    // capitalises each hyphen-separated word.
    QTest::newRow("mixed") << "Analyze Figma_Designs!" << "analyze-figma-designs" << "Analyze Figma Designs";
    // Runs of separators collapse to one hyphen, and separators at either end are removed.
    QTest::newRow("runs and ends") << "--a  -- b__" << "a-b" << "A B";
    // A name with no letters or digits gives an empty kebab, and an empty title as well.
    QTest::newRow("symbols only") << "!!! ---" << "" << "";
    // A tab is removed without becoming a hyphen, so "a\tb" becomes "ab".
    QTest::newRow("tab dropped") << "a\tb" << "ab" << "Ab";
    QTest::newRow("digits") << "2024" << "2024" << "2024";
    // Non-ASCII letters are kept and lowercased.
    QTest::newRow("accents") << "Élan vital" << "élan-vital" << "Élan Vital";
    // A combining accent stays attached to its base letter, and title capitalises only that base
    // letter.
    QTest::newRow("combining mark") << QString::fromUtf8("e\xCC\x81t\xC3\xA9") << QString::fromUtf8("e\xCC\x81t\xC3\xA9")
                                    << QString::fromUtf8("E\xCC\x81t\xC3\xA9");
}

void CreateSkillSheetTest::kebabAndTitle()
{
    QFETCH(QString, name);
    QFETCH(QString, kebab);
    QFETCH(QString, title);
    QCOMPARE(CreateSkillSheet::kebabName(name), kebab);
    // title is applied to the expected kebab name, not to the raw input.
    QCOMPARE(CreateSkillSheet::title(kebab), title);
}

void CreateSkillSheetTest::fileText()
{
    // The description is trimmed; blank instructions produce a "# Title" heading followed by
    // kStarter.
    QCOMPARE(CreateSkillSheet::fileText("analyze-figma-designs", " Does it.\n", " \n").toUtf8(),
             QByteArray(QByteArray("---\nname: analyze-figma-designs\ndescription: Does it.\n---\n\n# Analyze Figma Designs\n\n")
                 + kStarter));
    // A newline inside the description is written unchanged; instructions are trimmed and given
    // one trailing newline, under the heading "# X".
    QCOMPARE(CreateSkillSheet::fileText("x", "two\nlines", "\n  Mine.  \n").toUtf8(),
             QByteArray("---\nname: x\ndescription: two\nlines\n---\n\n# X\n\nMine.\n"));
}

void CreateSkillSheetTest::descriptionLimitCountsCharacters()
{
    CreateSkillSheet sheet(*m_state, {}, {});
    auto *create = sheet.findChild<QPushButton *>("createSkillButton");
    auto *description = sheet.findChild<QPlainTextEdit *>("skillDescriptionField");
    auto *counter = sheet.findChild<QLabel *>("skillDescriptionCounter");
    sheet.findChild<QLineEdit *>("skillNameField")->setText("ok");
    // Even with a valid name, an empty or whitespace-only description keeps the button disabled.
    QVERIFY(!create->isEnabled());
    description->setPlainText(" \n\t");
    QVERIFY(!create->isEnabled());
    // 1024 characters of two code points each are 2048 UTF-16 units, and still allowed.
    const QString accented = QString::fromUtf8("e\xCC\x81");
    description->setPlainText(accented.repeated(1024));
    // The counter and the limit use user-perceived characters: 1024 clusters are allowed and 1025
    // are not.
    QCOMPARE(counter->text(), QString("1024/1024"));
    QVERIFY(create->isEnabled());
    description->setPlainText(accented.repeated(1025));
    QCOMPARE(counter->text(), QString("1025/1024"));
    QVERIFY(!create->isEnabled());
    description->setPlainText("fine");
    // "-- !" gives an empty kebab name, so the button is disabled even with a valid description.
    sheet.findChild<QLineEdit *>("skillNameField")->setText("-- !");
    QVERIFY(!create->isEnabled());

    auto *preview = sheet.findChild<QWidget *>("skillKebabPreview");
    sheet.findChild<QLineEdit *>("skillNameField")->setText("Analyze Figma Designs");
    // The preview appears only when the kebab name differs from what was typed.
    QVERIFY(!preview->isHidden());
    QCOMPARE(sheet.findChild<QLabel *>("skillKebabName")->text(), QString("analyze-figma-designs"));
    sheet.findChild<QLineEdit *>("skillNameField")->setText("analyze-figma-designs");
    QVERIFY(preview->isHidden());
    const QStringList unnamed = test::unnamedControls(&sheet);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
}

void CreateSkillSheetTest::createsInTheChosenScope()
{
    std::optional<CustomItem> created;
    CreateSkillSheet sheet(*m_state, [&](const CustomItem &item) { created = item; }, {});
    // With a repo set, the sheet starts in project scope.
    QCOMPARE(sheet.scope(), CustomItem::Scope::project);
    QSignalSpy finished(&sheet, &CreateSkillSheet::creationFinished);
    sheet.findChild<QLineEdit *>("skillNameField")->setText("Analyze Figma Designs");
    sheet.findChild<QPlainTextEdit *>("skillDescriptionField")->setPlainText("Reads designs.\nUse for specs.");
    sheet.findChild<QPushButton *>("createSkillButton")->click();
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(created);
    // Files use the .skill extension and the kebab name; the item's description holds only the
    // first line.
    QCOMPARE(created->url, m_repoDir->path() + "/.claude/skills/analyze-figma-designs.skill");
    QCOMPARE(created->name, QString("analyze-figma-designs"));
    QCOMPARE(created->description, QString("Reads designs."));
    QCOMPARE(readBytes(created->url),
             QByteArray(QByteArray("---\nname: analyze-figma-designs\ndescription: Reads designs.\nUse for specs.\n"
                                   "---\n\n# Analyze Figma Designs\n\n")
                        + kStarter));
    // The same name again is refused with a reason, and the file keeps its text.
    sheet.findChild<QPushButton *>("createSkillButton")->click();
    // The refusal still emits finished and shows the error label.
    QTRY_COMPARE(finished.size(), 2);
    QVERIFY(!sheet.findChild<QLabel *>("createSkillError")->isHidden());

    // Without a repository the sheet starts in the global scope.
    m_state->setCurrentRepoPath({});
    CreateSkillSheet global(*m_state, [&](const CustomItem &item) { created = item; }, {});
    // Without a repo, the sheet starts in global scope.
    QCOMPARE(global.scope(), CustomItem::Scope::global);
    QSignalSpy globalFinished(&global, &CreateSkillSheet::creationFinished);
    global.findChild<QLineEdit *>("skillNameField")->setText("2024");
    global.findChild<QPlainTextEdit *>("skillDescriptionField")->setPlainText("Year");
    global.findChild<QPushButton *>("createSkillButton")->click();
    QTRY_COMPARE(globalFinished.size(), 1);
    // A digits-only name is kept as the kebab name, and the item id ends with "-skills".
    QCOMPARE(created->url, QDir::homePath() + "/.claude/skills/2024.skill");
    QVERIFY(created->id.endsWith("-skills"));
    QCOMPARE(created->name, QString("2024"));
}

CORVANE_TEST_MAIN(CreateSkillSheetTest)
#include "CreateSkillSheetTest.moc"

/*
 * Exercises the service that reads, lists, creates, saves and deletes skill and agent files kept
 * under a repository's .claude folder and under the home folder's .claude folder. Data tables pin
 * down the pure helpers: front-matter parsing, names derived from paths, and slugs for new file
 * names. The other slots build real trees with writeFile, links and a FIFO. They then check
 * listing order, ids, what is skipped, the templates createItem writes, and how links are deleted,
 * written through or refused. init runs before each slot and resets both folders, so no slot sees
 * another's files.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "Services/ClaudeCustomizeService.h"
#include "support/FileFixtures.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using test::readBytes;
using test::writeFile;

namespace {

// Flattens the items to "id:name" strings in list order, so one QCOMPARE checks ids, display names
// and order at once. Example: the deploy skill whose front matter name is "Deploy it" becomes
// "project-skill-deploy:Deploy it".
QStringList ids(const QList<CustomItem> &items)
{
    QStringList list;
    for (const CustomItem &item : items)
        list << item.id + QLatin1Char(':') + item.name;
    return list;
}

} // namespace

class ClaudeCustomizeServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void frontmatter_data();
    void frontmatter();
    void derivedNames_data();
    void derivedNames();
    void slugs_data();
    void slugs();
    void listingOrderNamesAndSkips();
    void withoutRepository();
    void entriesThatAreNoFilesAreSkipped();
    void createWritesTheGoldenTemplates();
    void createRefusesWhatItCannotMake();
    void deletes();
    void linkedFilesAreWrittenThroughOrRefused();

private:
    // Global-scope items live in home()/.claude, so the tests build and inspect global files under
    // this folder.
    QString home() const { return QDir::homePath(); }
    // Owns the per-slot repository. Replacing it in init destroys the old QTemporaryDir, which
    // removes its folder by default, so m_repo must be read again from the new one.
    std::unique_ptr<QTemporaryDir> m_repoDir;
    QString m_repo;
};

// Qt runs init before every test function and every data row, so each starts with no global
// .claude folder and an empty repository.
void ClaudeCustomizeServiceTest::init()
{
    // Global items left by an earlier slot would otherwise show up in later listings and break the
    // exact list comparisons.
    QDir(home() + "/.claude").removeRecursively();
    m_repoDir = std::make_unique<QTemporaryDir>();
    m_repo = m_repoDir->path();
}

void ClaudeCustomizeServiceTest::frontmatter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    const QString none = "<none>";
    QTest::newRow("plain") << "---\nname: deploy\ndescription: Ships it\n---\nbody" << "deploy" << "Ships it";
    QTest::newRow("quotes kept") << "---\nname: \"quoted\"\n---\n" << "\"quoted\"" << none;
    // Without a closing "---" line nothing is parsed, even keys that look valid.
    QTest::newRow("no closing line") << "---\nname: x\ndescription: y\n" << none << none;
    // The second line closes the block at once, so "name: x" falls into the body and both fields
    // stay unset.
    QTest::newRow("closing on the second line") << "---\n---\nname: x\n" << none << none;
    // Front matter counts only when "---" opens the trimmed text; an opening line further down is
    // ignored.
    QTest::newRow("not at the start") << "intro\n---\nname: x\n---\n" << none << none;
    // The text is trimmed before the opening line is looked for, so leading blank lines and spaces
    // are allowed.
    QTest::newRow("leading blank lines") << "\n\n  ---\nname: x\n---\n" << "x" << none;
    // A ">" value gathers the indented lines after it and joins them with one space; the next
    // unindented key ends it.
    QTest::newRow("folded") << "---\ndescription: >\n  First line\n  second line\nname: n\n---\n" << "n"
                            << "First line second line";
    // A "|" marker with no indented lines after it gives an empty description, not an absent one.
    QTest::newRow("literal marker, nothing indented") << "---\ndescription: |\nname: n\n---\n" << "n" << "";
    QTest::newRow("folded with CR LF") << "---\r\ndescription: >\r\n  First line\r\n  second line\r\n---\r\n"
                                       << none << "";
    QTest::newRow("CR LF plain") << "---\r\nname: crlf\r\n---\r\n" << "crlf" << none;
    // A repeated key overwrites the earlier value, and spaces and tabs around the value are
    // trimmed, giving "b".
    QTest::newRow("later key wins, tabs trimmed") << "---\nname: a\nname:\tb \t\n---\n" << "b" << none;
    // Only keys at the start of a line count; the indented one is ignored.
    QTest::newRow("indented key ignored") << "---\n name: a\n---\n" << none << none;
    QTest::newRow("empty name") << "---\nname:\n---\n" << "" << none;
    // The closing line is matched after trimming, so "  ---  " ends the block.
    QTest::newRow("closing with spaces") << "---\nname: a\n  ---  \n" << "a" << none;
    QTest::newRow("keys in the body ignored") << "---\nname: a\n---\nname: b\ndescription: d\n" << "a" << none;
    // The whole text is trimmed first, so the closing line ends before the blank after it.
    QTest::newRow("closing line before a trailing blank") << QString("---\nname: a\n---\u00a0") << "a" << none;
    // The first "---" after the opening line ends the front matter, and later separators belong to
    // the body. The ">" value, with no indented lines under it, is empty.
    QTest::newRow("separator in the body") << "---\nname: a\ndescription: >\n---\nbody\n---\n" << "a" << "";
}

void ClaudeCustomizeServiceTest::frontmatter()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, description);
    const auto front = ClaudeCustomizeService::parseFrontmatter(text);
    QCOMPARE(front.name.value_or("<none>"), name);
    QCOMPARE(front.description.value_or("<none>"), description);
}

void ClaudeCustomizeServiceTest::derivedNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    // A SKILL.md inside a skill folder takes the folder's name.
    QTest::newRow("skill folder") << "/h/.claude/skills/deploy/SKILL.md" << "deploy";
    // "API" here and "2024" below give way to the parent folder's name, while "api-notes" and
    // "CHANGELOG_2024" are kept as written.
    QTest::newRow("upper-case file") << "/r/.claude/agents/API.md" << "agents";
    QTest::newRow("lower-case file") << "/r/.claude/agents/api-notes.md" << "api-notes";
    QTest::newRow("long upper-case") << "/r/.claude/agents/CHANGELOG_2024.md" << "CHANGELOG_2024";
    QTest::newRow("digits only") << "/r/.claude/skills/2024.skill" << "skills";
    // Only the last extension is dropped, so "a.b.skill" keeps "a.b".
    QTest::newRow("two dots") << "/r/.claude/skills/a.b.skill" << "a.b";
}

void ClaudeCustomizeServiceTest::derivedNames()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(ClaudeCustomizeService::derivedName(path), name);
}

void ClaudeCustomizeServiceTest::slugs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("slug");
    // Letters are lower-cased, a space becomes a hyphen and other symbols such as "!" vanish.
    QTest::newRow("spaces and symbols") << "My Skill!" << "my-skill";
    // Runs are not collapsed and a trailing hyphen stays. " My  Skill " gives "-my--skill-", and
    // then its leading hyphen is dropped.
    QTest::newRow("runs kept, trailing kept") << " My  Skill " << "my--skill-";
    QTest::newRow("leading hyphens dropped") << "--rm -rf" << "rm--rf";
    // When nothing is left after dropping hyphens and symbols, the slug is "untitled".
    QTest::newRow("only hyphens") << "---" << "untitled";
    QTest::newRow("symbols only") << "!!!" << "untitled";
    // A tab is dropped rather than turned into a hyphen.
    QTest::newRow("tab dropped") << "a\tb" << "ab";
    QTest::newRow("underscore kept") << "snake_case" << "snake_case";
    // Non-ASCII letters stay and are lower-cased too, so slugs are not limited to ASCII.
    QTest::newRow("accents stay") << "Café Ünïcode" << "café-ünïcode";
    QTest::newRow("combining mark stays with its letter") << QString::fromUtf8("Cafe\xCC\x81") << QString::fromUtf8("cafe\xCC\x81");
    QTest::newRow("non-Latin") << "日本 語" << "日本-語";
    // Dots and slashes are dropped, so a slug can't form a relative path out of the target folder.
    QTest::newRow("path pieces") << "../etc/passwd" << "etcpasswd";
}

void ClaudeCustomizeServiceTest::slugs()
{
    QFETCH(QString, name);
    QFETCH(QString, slug);
    QCOMPARE(ClaudeCustomizeService::slug(name), slug);
}

void ClaudeCustomizeServiceTest::listingOrderNamesAndSkips()
{
    // The tree mixes items that must be listed with ones that must not: a .txt file, a folder
    // without SKILL.md, a second file inside a skill folder, and a file that readItem refuses.
    const QString skills = m_repo + "/.claude/skills/";
    writeFile(skills + "skill10.skill", "ten");
    writeFile(skills + "skill2.skill", "two");
    // The upper-case ".MD" extension is still listed as a skill.
    writeFile(skills + "Guide.MD", "guide");
    writeFile(skills + "notes.txt", "not listed");
    writeFile(skills + "empty-folder/other.md", "no SKILL.md here");
    writeFile(skills + "deploy/SKILL.md", "---\nname: Deploy it\ndescription: ships\n---\n");
    writeFile(skills + "deploy/helper.md", "not listed either");
    writeFile(skills + "latin1.skill", "caf\xe9");
    // The home folder adds global items, including a folder skill with the same name as a project
    // one. Both appear, told apart by their scope prefix.
    writeFile(home() + "/.claude/skills/alpha.skill", "global");
    writeFile(home() + "/.claude/skills/deploy/SKILL.md", "no front matter");

    const QList<CustomItem> items = ClaudeCustomizeService::listSkills(m_repo);
    // Project items come first, then global ones. Within a scope, deploy precedes Guide and skill2
    // precedes skill10, so numbers compare by value. The folder skill's name comes from its front
    // matter, while its id uses the folder name.
    QCOMPARE(ids(items), (QStringList{"project-skill-deploy:Deploy it", "project-skill-Guide:Guide",
                                      "project-skill-skill2:skill2", "project-skill-skill10:skill10",
                                      "global-skill-alpha:alpha", "global-skill-deploy:deploy"}));
    QCOMPARE(items.at(0).url, skills + "deploy/SKILL.md");
    QCOMPARE(items.at(0).description, QString("ships"));
    QCOMPARE(items.at(0).scope, CustomItem::Scope::project);
    // Without front matter, the content is the whole file and the name is derived from the folder.
    QCOMPARE(items.at(5).content, QString("no front matter"));
    QCOMPARE(items.at(5).scope, CustomItem::Scope::global);

    const QString agents = m_repo + "/.claude/agents/";
    writeFile(agents + "API.md", "a");
    writeFile(agents + "api-notes.md", "b");
    writeFile(agents + "CHANGELOG_2024.md", "c");
    // API.md is listed as "agents", the same derived name that derivedNames expects.
    QCOMPARE(ids(ClaudeCustomizeService::listAgents(m_repo)),
             (QStringList{"project-agent-agents:agents", "project-agent-api-notes:api-notes",
                          "project-agent-CHANGELOG_2024:CHANGELOG_2024"}));

    // Equality ignores name and scope; the same file read again is the same item.
    const auto again = ClaudeCustomizeService::readItem(skills + "deploy/SKILL.md", CustomItem::ItemType::skill,
                                                        CustomItem::Scope::project);
    QVERIFY(again && *again == items.at(0));
    // latin1.skill, left out of the listing above, is refused here as well.
    QVERIFY(!ClaudeCustomizeService::readItem(skills + "latin1.skill", CustomItem::ItemType::skill,
                                              CustomItem::Scope::project));
}

void ClaudeCustomizeServiceTest::withoutRepository()
{
    writeFile(home() + "/.claude/agents/global.md", "g");
    // An empty repository path lists only global items.
    QCOMPARE(ids(ClaudeCustomizeService::listAgents({})), QStringList{"global-agent-global:global"});
    // A repository without a .claude folder adds nothing.
    QCOMPARE(ids(ClaudeCustomizeService::listAgents(m_repo)), QStringList{"global-agent-global:global"});
    // A project item can't be created without a repository; the call fails with a non-empty error
    // text rather than writing anywhere.
    const auto created =
        ClaudeCustomizeService::createItem("x", CustomItem::ItemType::agent, CustomItem::Scope::project, {});
    QVERIFY(!created);
    QVERIFY(!created.error().description().isEmpty());
}

void ClaudeCustomizeServiceTest::entriesThatAreNoFilesAreSkipped()
{
    // Every entry here is in the global skills folder, so listSkills({}) sees exactly these.
    const QString skills = home() + "/.claude/skills/";
    writeFile(skills + "real.skill", "r");
    // Hidden names are listed, and the leading dot stays in the id and the name.
    writeFile(skills + ".hidden.md", "h");
    // Folders named like items, a dangling link and links to a FIFO are not regular files and must
    // be left out; the link to a real file is kept.
    QVERIFY(QDir().mkpath(skills + "folder.md"));
    QVERIFY(QDir().mkpath(skills + "odd/SKILL.md"));
    // dangling.skill points at gone.skill, which is never created.
    QVERIFY(QFile::link(skills + "gone.skill", skills + "dangling.skill"));
    // alias.md links to real.skill and is listed as its own item beside it.
    QVERIFY(QFile::link(skills + "real.skill", skills + "alias.md"));
    // A FIFO is refused without waiting for a writer: the listing comes back.
    QCOMPARE(::mkfifo(QFile::encodeName(skills + "pipe.md").constData(), 0600), 0);
    QVERIFY(QDir().mkpath(skills + "piped"));
    QVERIFY(QFile::link(skills + "pipe.md", skills + "piped/SKILL.md"));
    QCOMPARE(ids(ClaudeCustomizeService::listSkills({})),
             (QStringList{"global-skill-.hidden:.hidden", "global-skill-alias:alias", "global-skill-real:real"}));
}

void ClaudeCustomizeServiceTest::createWritesTheGoldenTemplates()
{
    // The file name is the slug plus ".skill" in the project's skills folder. The template puts
    // the slug in the front matter and the name as typed in the heading.
    const auto skill =
        ClaudeCustomizeService::createItem("My Skill!", CustomItem::ItemType::skill, CustomItem::Scope::project, m_repo);
    QVERIFY(skill);
    QCOMPARE(*skill, m_repo + "/.claude/skills/my-skill.skill");
    QCOMPARE(readBytes(*skill),
             QByteArray("---\nname: my-skill\ndescription: What this skill does. Use when user asks for [specific "
                        "phrases].\n---\n\n# My Skill!\n\n## Instructions\n\nYour instructions here. Use $ARGUMENTS "
                        "for user input.\n\n## Examples\n\n### Example 1: [Common scenario]\nUser says: "
                        "\"[example]\"\nResult: [Expected outcome]"));
    // Global scope needs no repository and writes into home()/.claude/agents; the agent template
    // keeps the name as typed in its front matter.
    const auto agent =
        ClaudeCustomizeService::createItem("Code Reviewer", CustomItem::ItemType::agent, CustomItem::Scope::global, {});
    QVERIFY(agent);
    QCOMPARE(*agent, home() + "/.claude/agents/code-reviewer.md");
    QCOMPARE(readBytes(*agent),
             QByteArray("---\nname: Code Reviewer\ndescription: Describe what this agent specializes in\nmodel: "
                        "sonnet\ntools: Read, Grep, Glob, Bash\n---\n\nYou are a specialized agent. Describe your "
                        "role and behavior here."));
    // "!!!" slugs to nothing, so the file becomes untitled.md.
    const auto symbols =
        ClaudeCustomizeService::createItem("!!!", CustomItem::ItemType::agent, CustomItem::Scope::global, {});
    QVERIFY(symbols);
    QCOMPARE(QFileInfo(*symbols).fileName(), QString("untitled.md"));
    // Leading hyphens are stripped, so the file is never named "-rf.skill".
    const auto dashed =
        ClaudeCustomizeService::createItem("-rf", CustomItem::ItemType::skill, CustomItem::Scope::global, {});
    QVERIFY(dashed);
    QCOMPARE(QFileInfo(*dashed).fileName(), QString("rf.skill"));
}

void ClaudeCustomizeServiceTest::createRefusesWhatItCannotMake()
{
    // After the file is edited, a second create whose name slugs to the same "twice" must fail and
    // leave the edited text untouched.
    const auto first =
        ClaudeCustomizeService::createItem("twice", CustomItem::ItemType::agent, CustomItem::Scope::project, m_repo);
    QVERIFY(first);
    writeFile(*first, "edited");
    const auto second =
        ClaudeCustomizeService::createItem("Twice", CustomItem::ItemType::agent, CustomItem::Scope::project, m_repo);
    QVERIFY(!second);
    QCOMPARE(readBytes(*first), QByteArray("edited"));
    // With the sheet's text: created, written and read back as one item.
    const auto withText = ClaudeCustomizeService::createItemWithText(
        "Own", CustomItem::ItemType::agent, CustomItem::Scope::project, m_repo, "---\nname: Own\n---\nmine");
    // The returned item's id is built from the slug "own", not from the name as typed.
    QVERIFY(withText);
    QCOMPARE(withText->name, QString("Own"));
    QCOMPARE(withText->id, QString("project-agent-own"));
    QCOMPARE(readBytes(m_repo + "/.claude/agents/own.md"), QByteArray("---\nname: Own\n---\nmine"));
    // The agents folder leads out of the repository: nothing is written and no template stays.
    QTemporaryDir outside;
    // The agents folder is replaced by a link to a folder outside the repository. Creation must
    // then fail with an error mentioning "outside".
    QVERIFY(QDir(m_repo + "/.claude/agents").removeRecursively());
    QVERIFY(QFile::link(outside.path(), m_repo + "/.claude/agents"));
    const auto escaped = ClaudeCustomizeService::createItemWithText(
        "leak", CustomItem::ItemType::agent, CustomItem::Scope::project, m_repo, "text");
    QVERIFY(!escaped);
    QVERIFY(escaped.error().description().contains("outside"));
    QVERIFY(QDir(outside.path()).isEmpty());
}

void ClaudeCustomizeServiceTest::deletes()
{
    const QString skills = m_repo + "/.claude/skills/";
    // This sets up a folder skill with a helper file, a stray SKILL.md directly in skills, and an
    // unrelated skill.
    writeFile(skills + "deploy/SKILL.md", "s");
    writeFile(skills + "deploy/helper.md", "h");
    writeFile(skills + "SKILL.md", "stray");
    writeFile(skills + "other.skill", "o");
    // Deleting a folder skill's SKILL.md removes the whole folder, helper.md included.
    QVERIFY(ClaudeCustomizeService::deleteItem(skills + "deploy/SKILL.md"));
    QVERIFY(!QFileInfo::exists(skills + "deploy"));
    // A SKILL.md lying directly in the skills folder goes alone, never the whole folder.
    QVERIFY(ClaudeCustomizeService::deleteItem(skills + "SKILL.md"));
    QVERIFY(!QFileInfo::exists(skills + "SKILL.md"));
    QCOMPARE(readBytes(skills + "other.skill"), QByteArray("o"));
    writeFile(m_repo + "/.claude/agents/SKILL.md", "agent named SKILL");
    writeFile(m_repo + "/.claude/agents/keep.md", "k");
    // The folder rule holds only for skills: an agent named SKILL.md is deleted as a single file,
    // and its neighbour stays.
    QVERIFY(ClaudeCustomizeService::deleteItem(m_repo + "/.claude/agents/SKILL.md"));
    QCOMPARE(readBytes(m_repo + "/.claude/agents/keep.md"), QByteArray("k"));

    // Linked skill folder and linked file: the links go, what they point to stays.
    QTemporaryDir shared;
    writeFile(shared.path() + "/linked/SKILL.md", "shared");
    writeFile(shared.path() + "/agent.md", "shared agent");
    QVERIFY(QFile::link(shared.path() + "/linked", skills + "linked"));
    QVERIFY(QFile::link(shared.path() + "/agent.md", m_repo + "/.claude/agents/agent.md"));
    // The linked folder is listed first, which shows that its SKILL.md is read through the link
    // before it is deleted.
    QCOMPARE(ids(ClaudeCustomizeService::listSkills(m_repo)).first(), QString("project-skill-linked:linked"));
    QVERIFY(ClaudeCustomizeService::deleteItem(skills + "linked/SKILL.md"));
    // After the delete, skills/linked is no longer a link, while the shared target keeps its
    // content.
    QVERIFY(!QFileInfo(skills + "linked").isSymLink());
    QCOMPARE(readBytes(shared.path() + "/linked/SKILL.md"), QByteArray("shared"));
    QVERIFY(ClaudeCustomizeService::deleteItem(m_repo + "/.claude/agents/agent.md"));
    QCOMPARE(readBytes(shared.path() + "/agent.md"), QByteArray("shared agent"));
    // Deleting a file that does not exist reports failure.
    QVERIFY(!ClaudeCustomizeService::deleteItem(m_repo + "/.claude/agents/gone.md"));
}

void ClaudeCustomizeServiceTest::linkedFilesAreWrittenThroughOrRefused()
{
    // A global agent kept as a link into the user's dotfiles: written through, mode kept.
    writeFile(home() + "/dotfiles/helper.md", "old");
    QFile::setPermissions(home() + "/dotfiles/helper.md", QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                             | QFileDevice::ReadGroup);
    QDir().mkpath(home() + "/.claude/agents");
    QVERIFY(QFile::link(home() + "/dotfiles/helper.md", home() + "/.claude/agents/helper.md"));
    auto global = ClaudeCustomizeService::listAgents({});
    QCOMPARE(global.size(), 1);
    // saveItem writes through the link: the link stays a link and the target gets the new text.
    QVERIFY(ClaudeCustomizeService::saveItem(global.first(), "new"));
    QVERIFY(QFileInfo(home() + "/.claude/agents/helper.md").isSymLink());
    QCOMPARE(readBytes(home() + "/dotfiles/helper.md"), QByteArray("new"));
    // Qt keeps the owner bits apart at 0x7000. The mask keeps the user, group and other bits, so
    // the comparison expects rw-r-----.
    QCOMPARE(QFile::permissions(home() + "/dotfiles/helper.md") & 0x0777,
             QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);

    // Inside a repository a link that leads out of it is refused.
    QTemporaryDir outside;
    writeFile(outside.path() + "/target.md", "outside");
    QDir().mkpath(m_repo + "/.claude/agents");
    QVERIFY(QFile::link(outside.path() + "/target.md", m_repo + "/.claude/agents/target.md"));
    // The project listing still shows the link as a project item even though it leads outside;
    // only saving through it is refused.
    const auto project = ClaudeCustomizeService::listAgents(m_repo).first();
    QCOMPARE(project.scope, CustomItem::Scope::project);
    const auto refused = ClaudeCustomizeService::saveItem(project, "overwrite");
    QVERIFY(!refused);
    QVERIFY(refused.error().description().contains("outside"));
    // The outside file keeps its original text.
    QCOMPARE(readBytes(outside.path() + "/target.md"), QByteArray("outside"));
}

CORVANE_TEST_MAIN(ClaudeCustomizeServiceTest)
#include "ClaudeCustomizeServiceTest.moc"

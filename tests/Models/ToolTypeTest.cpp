/*
 * Table-driven check that ToolTypes maps a tool name to a kind, and each kind to an icon name and
 * a SystemColor. Rows cover every named kind, the several names that share the task kind, and
 * near-miss names that must fall to the other kind with the gearshape icon and gray. The kinds
 * slot checks all three mappings on each row.
 */
#include <QApplication>
#include <QTest>

#include "Models/ToolType.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class ToolTypeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kinds_data();
    void kinds();
};

void ToolTypeTest::kinds_data()
{
    QTest::addColumn<QString>("name");
    // ToolType and SystemColor serve as test-data column types, which requires Qt to know them as
    // meta-types.
    QTest::addColumn<ToolType>("type");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<SystemColor>("color");
    QTest::newRow("Read") << "Read" << ToolType::read << "doc.text" << SystemColor::blue;
    QTest::newRow("Edit") << "Edit" << ToolType::edit << "pencil" << SystemColor::orange;
    QTest::newRow("Write") << "Write" << ToolType::write << "doc.badge.plus" << SystemColor::green;
    QTest::newRow("Bash") << "Bash" << ToolType::bash << "terminal" << SystemColor::purple;
    QTest::newRow("Grep") << "Grep" << ToolType::grep << "magnifyingglass" << SystemColor::cyan;
    QTest::newRow("Glob") << "Glob" << ToolType::glob << "folder.badge.magnifyingglass" << SystemColor::cyan;
    QTest::newRow("Agent") << "Agent" << ToolType::agent << "person.2" << SystemColor::pink;
    QTest::newRow("WebFetch") << "WebFetch" << ToolType::webFetch << "globe" << SystemColor::indigo;
    QTest::newRow("WebSearch") << "WebSearch" << ToolType::webSearch << "magnifyingglass.circle"
                               << SystemColor::indigo;
    QTest::newRow("LSP") << "LSP" << ToolType::lsp << "chevron.left.forwardslash.chevron.right"
                         << SystemColor::teal;
    QTest::newRow("Skill") << "Skill" << ToolType::skill << "wand.and.stars" << SystemColor::yellow;
    // Four distinct names share the task kind, while TaskList and Tasks below do not. So matching
    // goes by listed name, not by prefix.
    for (const char *task : {"Task", "TaskCreate", "TaskUpdate", "TaskOutput"})
        QTest::newRow(task) << task << ToolType::task << "checklist" << SystemColor::mint;
    // Exact, case-sensitive equality of the whole name; everything else is one kind.
    for (const char *other : {"read", "READ", "Bash ", " Bash", "", "Reader", "ReRead", "TaskList", "Tasks",
                              "mcp__github__create_issue", "Bash\n"})
        QTest::newRow(qPrintable(QStringLiteral("other: \"%1\"").arg(QString::fromUtf8(other))))
            << other << ToolType::other << "gearshape" << SystemColor::gray;
}

void ToolTypeTest::kinds()
{
    QFETCH(QString, name);
    QFETCH(ToolType, type);
    QFETCH(QString, icon);
    QFETCH(SystemColor, color);
    // from, icon and color are checked separately, so a wrong icon or color fails even when the
    // kind is right.
    QCOMPARE(ToolTypes::from(name), type);
    QCOMPARE(ToolTypes::icon(type), icon);
    QCOMPARE(ToolTypes::color(type), color);
}

CORVANE_TEST_MAIN(ToolTypeTest)
#include "ToolTypeTest.moc"

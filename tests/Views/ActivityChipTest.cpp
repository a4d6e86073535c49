/*
 * Tests ActivityChip, the header widget that shows one pane's current tool and elapsed step time
 * while that pane's agent is working. Each test builds a fresh PresenceStore and a shown header
 * that owns the chip. The chip's clock reads m_now, so elapsed time is set exactly. put replaces
 * the store's contents with a single record. The cases cover when the chip shows and ticks, how
 * tool names become text, time format and dot blink, the restart on a new step, and label colours
 * in active and inactive panes.
 */
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "Models/AppTheme.h"
#include "ViewModels/PresenceStore.h"
#include "Views/ActivityChip.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// The chip receives the id in its upper-case form while records hold lower case, so the chip must
// match ids regardless of case.
const QString kPaneId = QStringLiteral("9C3E0F12-AB34-4CDE-8F01-23456789ABCD"); // the pane's UUID text
// Elapsed time is measured from the record's updatedAt, which defaults to this value.
const QDateTime kUpdated(QDate(2026, 3, 1), QTime(10, 0, 0), Qt::UTC);

AgentPresence record(PresenceState state, std::optional<QString> tool, const QDateTime &updatedAt = kUpdated)
{
    AgentPresence presence;
    presence.agentId = kPaneId.toLower(); // the store keeps ids in lower case
    presence.state = state;
    presence.currentTool = std::move(tool);
    presence.updatedAt = updatedAt;
    return presence;
}

} // namespace

class ActivityChipTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void showsOnlyWhileWorking_data();
    void showsOnlyWhileWorking();
    void timeAndBlink_data();
    void timeAndBlink();
    void comesBackCountingFromTheNewStep();
    void textDimsInAnInactivePane();

private:
    // setAgents replaces every record with just this one, keyed by its id.
    void put(const AgentPresence &presence) { m_store->setAgents({{presence.agentId, presence}}); }

    QDateTime m_now;
    std::unique_ptr<PresenceStore> m_store;
    std::unique_ptr<QWidget> m_header;
    ActivityChip *m_chip = nullptr;
};

void ActivityChipTest::init()
{
    m_now = kUpdated;
    m_store = std::make_unique<PresenceStore>();
    m_header = std::make_unique<QWidget>();
    // The chip is parented to the header, so resetting m_header deletes it. m_chip is a non-owning
    // pointer.
    m_chip = new ActivityChip(*m_store, kPaneId, m_header.get());
    m_chip->setClock([this] { return m_now; });
    m_header->show();
}

void ActivityChipTest::cleanup()
{
    // The header, and with it the chip, goes before the store the chip was built on.
    m_header.reset();
    m_store.reset();
}

void ActivityChipTest::showsOnlyWhileWorking_data()
{
    QTest::addColumn<std::optional<PresenceState>>("state");
    QTest::addColumn<std::optional<QString>>("tool");
    QTest::addColumn<QString>("text"); // empty: no chip
    QTest::newRow("no record") << std::optional<PresenceState>() << std::optional<QString>() << "";
    QTest::newRow("waiting") << std::optional(PresenceState::waiting) << std::optional<QString>("Bash") << "";
    QTest::newRow("done") << std::optional(PresenceState::done) << std::optional<QString>("Bash") << "";
    QTest::newRow("crashed") << std::optional(PresenceState::crashed) << std::optional<QString>() << "";
    QTest::newRow("ended") << std::optional(PresenceState::ended) << std::optional<QString>() << "";
    QTest::newRow("working, Bash") << std::optional(PresenceState::working) << std::optional<QString>("Bash")
                                   << "Bash";
    // Agent shows as "subagent". Blank or whitespace-only tools fall back to "working". MCP tool
    // names keep only their last "__"-separated part.
    QTest::newRow("working, Agent") << std::optional(PresenceState::working)
                                    << std::optional<QString>("Agent") << "subagent";
    QTest::newRow("working, no tool")
        << std::optional(PresenceState::working) << std::optional<QString>() << "working";
    QTest::newRow("working, blank tool")
        << std::optional(PresenceState::working) << std::optional<QString>(" \t") << "working";
    QTest::newRow("working, MCP tool")
        << std::optional(PresenceState::working) << std::optional<QString>("mcp__github__create_issue")
        << "create_issue";
}

void ActivityChipTest::showsOnlyWhileWorking()
{
    QFETCH(std::optional<PresenceState>, state);
    QFETCH(std::optional<QString>, tool);
    QFETCH(QString, text);
    if (state)
        put(record(*state, tool));
    QCOMPARE(m_chip->isVisible(), !text.isEmpty());
    // Its 1 s redraw runs only while it shows.
    QCOMPARE(m_chip->isTicking(), !text.isEmpty());
    if (!text.isEmpty()) {
        QCOMPARE(m_chip->activityText(), text);
        QCOMPARE(m_chip->toolTip(),
                 QStringLiteral("The agent is running. Time is how long the current step has taken."));
    }
}

void ActivityChipTest::timeAndBlink_data()
{
    QTest::addColumn<qint64>("msecs");
    QTest::addColumn<QString>("time");
    QTest::addColumn<double>("dot");
    // Seconds are floored, and minutes show with two-digit seconds. The dot is 1.0 on even whole
    // seconds and 0.3 on odd ones: 0 s → 1.0, 59 s → 0.3, 60 s → 1.0, 125 s → 0.3.
    QTest::newRow("0.9 s") << qint64(900) << "0s" << 1.0;
    QTest::newRow("59 s") << qint64(59'000) << "59s" << 0.3;
    QTest::newRow("60 s") << qint64(60'000) << "1m 00s" << 1.0;
    QTest::newRow("125 s") << qint64(125'400) << "2m 05s" << 0.3;
}

void ActivityChipTest::timeAndBlink()
{
    QFETCH(qint64, msecs);
    QFETCH(QString, time);
    QFETCH(double, dot);
    put(record(PresenceState::working, QStringLiteral("Read")));
    m_now = kUpdated.addMSecs(msecs);
    // Drawn anew on its own second.
    QTRY_COMPARE_WITH_TIMEOUT(m_chip->timeText(), time, 30000);
    QCOMPARE(m_chip->dotOpacity(), dot);
}

void ActivityChipTest::comesBackCountingFromTheNewStep()
{
    put(record(PresenceState::working, QStringLiteral("Read")));
    m_now = kUpdated.addSecs(30);
    QTRY_COMPARE_WITH_TIMEOUT(m_chip->timeText(), QStringLiteral("30s"), 30000);
    // Waiting hides the chip and stops its timer.
    put(record(PresenceState::waiting, QStringLiteral("Read"), kUpdated.addSecs(31)));
    QVERIFY(!m_chip->isVisible());
    QVERIFY(!m_chip->isTicking());
    put(record(PresenceState::working, QStringLiteral("Edit"), kUpdated.addSecs(40)));
    QVERIFY(m_chip->isVisible());
    QCOMPARE(m_chip->activityText(), QStringLiteral("Edit"));
    // m_now is still 30 s past the first record, ten seconds before the new one at +40 s, and the
    // text reads "0s".
    QCOMPARE(m_chip->timeText(), QStringLiteral("0s")); // from the record's new change, not the first
    // Hidden with its header (another workspace): no redraws.
    m_header->hide();
    QVERIFY(!m_chip->isTicking());
    m_header->show();
    QVERIFY(m_chip->isTicking());
}

void ActivityChipTest::textDimsInAnInactivePane()
{
    put(record(PresenceState::working, QStringLiteral("Read")));
    AppTheme theme;
    const QColor text = theme.editorText.color();
    const auto colorOf = [this](const char *name) {
        // The labels are found by object name, and their WindowText palette colour is what is
        // compared.
        return m_chip->findChild<QLabel *>(name)->palette().color(QPalette::WindowText);
    };
    // Builds the expected colour: the theme's editor text with its alpha scaled by the given
    // factor.
    const auto css = [&text](double opacity) {
        QColor c = text;
        c.setAlphaF(float(c.alphaF() * opacity));
        return c;
    };
    // In an active pane the text is at 0.8 and the time at 0.45. Inactive, the text drops to 0.55
    // while the time stays at 0.45.
    m_chip->setTheme(theme, true);
    QCOMPARE(colorOf("activityChipText"), css(0.8));
    QCOMPARE(colorOf("activityChipTime"), css(0.45));
    m_chip->setTheme(theme, false);
    QCOMPARE(colorOf("activityChipText"), css(0.55));
    QCOMPARE(colorOf("activityChipTime"), css(0.45));
}

CORVANE_TEST_MAIN(ActivityChipTest)
#include "ActivityChipTest.moc"

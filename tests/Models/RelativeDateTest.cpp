/*
 * Checks RelativeDate::named and RelativeDate::abbreviated against a fixed now, with the date
 * placed secondsAgo before it; negative values put the date in the future.
 */
#include <QTest>

#include "Models/RelativeDate.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class RelativeDateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void forms_data();
    void forms();
};

void RelativeDateTest::forms_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("abbreviated");
    constexpr qint64 day = 86400;
    QTest::newRow("now") << qint64(0) << "now" << "now";
    QTest::newRow("one second") << qint64(1) << "1 second ago" << "1 sec. ago";
    // 125 seconds is reported as 2 minutes, the leftover 5 seconds dropped.
    QTest::newRow("minutes") << qint64(125) << "2 minutes ago" << "2 min. ago";
    QTest::newRow("one hour") << qint64(3600) << "1 hour ago" << "1 hr. ago";
    // One day and five seconds is "yesterday" in the named form but "1 day ago" in the abbreviated
    // one.
    QTest::newRow("yesterday") << day + 5 << "yesterday" << "1 day ago";
    QTest::newRow("days") << 3 * day << "3 days ago" << "3 days ago";
    // Eight days is "last week" in the named form, "1 wk. ago" abbreviated.
    QTest::newRow("last week") << 8 * day << "last week" << "1 wk. ago";
    QTest::newRow("weeks") << 21 * day << "3 weeks ago" << "3 wk. ago";
    QTest::newRow("last month") << 31 * day << "last month" << "1 mo. ago";
    // 800 days is reported as 2 years.
    QTest::newRow("years") << 800 * day << "2 years ago" << "2 yr. ago";
    // Future dates take the "in ..." form, and one day ahead is named "tomorrow".
    QTest::newRow("tomorrow") << -day << "tomorrow" << "in 1 day";
    QTest::newRow("in hours") << qint64(-7200) << "in 2 hours" << "in 2 hr.";
}

void RelativeDateTest::forms()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, named);
    QFETCH(QString, abbreviated);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // A positive secondsAgo moves the date back from now, and a negative one moves it ahead.
    const QDateTime date = now.addSecs(-secondsAgo);
    QCOMPARE(RelativeDate::named(date, now), named);
    QCOMPARE(RelativeDate::abbreviated(date, now), abbreviated);
}

CORVANE_TEST_MAIN(RelativeDateTest)
#include "RelativeDateTest.moc"

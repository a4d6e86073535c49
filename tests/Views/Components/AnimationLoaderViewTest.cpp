/*
 * Tests the animated loader and the confetti overlay by showing them in host widgets and measuring
 * their geometry and player state. The loader centres an 80-pixel looping animation in whatever
 * space it gets. Its optional message sits below the animation with a gap of 4 for sizes up to 40
 * and 12 above that, and the caption colour follows whether the window colour is dark. The
 * confetti overlay fills its parent as the parent resizes, plays once, rests at its end and lets
 * clicks reach the widget below.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

#include "Platform/Widgets/AnimationPlayer.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ConfettiOverlay.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class AnimationLoaderViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultsCentreAnEightyPointLoop();
    void spacingThreshold_data();
    void spacingThreshold();
    void compactLoaderKeepsItsOwnSize();
    void messageShowsBelow();
    void captionFollowsThePalette_data();
    void captionFollowsThePalette();
    void confettiPlaysOnceAndLetsClicksThrough();
};

void AnimationLoaderViewTest::defaultsCentreAnEightyPointLoop()
{
    QWidget host;
    auto *layout = new QHBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *loader = new AnimationLoaderView;
    layout->addWidget(loader);
    host.resize(600, 400);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(loader->size(), QSize(600, 400));
    QCOMPARE(loader->player()->size(), QSize(80, 80));
    // The 80-pixel square starts at (260, 160), and QRect::center averages left and right, with
    // right equal to left + width - 1: (260 + 339) / 2 = 299 after integer division, and 199 the
    // same way for y.
    QCOMPARE(loader->player()->geometry().center(), QPoint(299, 199));
    QVERIFY(!loader->messageLabel());
    QCOMPARE(loader->spacing(), 12.0);
    QCOMPARE(loader->player()->loopMode(), AnimationPlayer::LoopMode::loop);
    QVERIFY(loader->player()->animation());
    QVERIFY(loader->player()->isPlaying());
    // A progress above zero shows the animation is really advancing, not just marked as playing.
    QTRY_VERIFY(loader->player()->progress() > 0);
}

void AnimationLoaderViewTest::spacingThreshold_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("spacing");
    // The gap changes between 40 and 41: sizes of 40 and below, such as 16, get 4, and larger ones
    // get 12.
    QTest::newRow("40") << 40.0 << 4.0;
    QTest::newRow("41") << 41.0 << 12.0;
    QTest::newRow("16") << 16.0 << 4.0;
}

void AnimationLoaderViewTest::spacingThreshold()
{
    QFETCH(double, size);
    QFETCH(double, spacing);
    AnimationLoaderView loader(QStringLiteral("Loading…"), size, false);
    QCOMPARE(loader.spacing(), spacing);
    loader.show();
    const QRect anim = loader.player()->geometry();
    const QRect text = loader.messageLabel()->geometry();
    // QRect::bottom is top + height - 1, so the extra 1 is subtracted to get the empty rows
    // between the animation and the text.
    QCOMPARE(text.top() - anim.bottom() - 1, int(spacing));
}

void AnimationLoaderViewTest::compactLoaderKeepsItsOwnSize()
{
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *loader = new AnimationLoaderView(std::nullopt, 14, false);
    auto *label = new QLabel(QStringLiteral("main"));
    layout->addWidget(loader);
    layout->addWidget(label, 1);
    row.resize(400, 30);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QCOMPARE(loader->width(), 14);
    // The loader keeps its 14 pixels, and the stretching label takes everything else: 400 minus 14
    // minus the layout spacing.
    QCOMPARE(label->width(), 400 - 14 - layout->spacing());
}

void AnimationLoaderViewTest::messageShowsBelow()
{
    AnimationLoaderView loader(QStringLiteral("Fetching pull requests"));
    loader.resize(400, 300);
    loader.show();
    QLabel *label = loader.messageLabel();
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Fetching pull requests"));
    QCOMPARE(label->font().pixelSize(), 11);
    QVERIFY(label->geometry().top() > loader.player()->geometry().bottom());
}

void AnimationLoaderViewTest::captionFollowsThePalette_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<bool>("dark");
    // A window colour of 30 grey counts as dark and 245 grey as light, and each must give the
    // matching secondary text colour.
    QTest::newRow("dark") << QColor(30, 30, 30) << true;
    QTest::newRow("light") << QColor(245, 245, 245) << false;
}

void AnimationLoaderViewTest::captionFollowsThePalette()
{
    QFETCH(QColor, window);
    QFETCH(bool, dark);
    AnimationLoaderView loader(QStringLiteral("Loading"));
    QPalette pal = loader.palette();
    pal.setColor(QPalette::Window, window);
    loader.setPalette(pal);
    QCOMPARE(loader.messageLabel()->palette().color(QPalette::WindowText),
             CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, dark));
}

void AnimationLoaderViewTest::confettiPlaysOnceAndLetsClicksThrough()
{
    QWidget host;
    host.resize(500, 300);
    auto *below = new QWidget(&host);
    below->setGeometry(0, 0, 500, 300);
    auto *confetti = new ConfettiOverlay(&host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(confetti->geometry(), host.rect());
    QCOMPARE(confetti->player()->geometry(), confetti->rect());
    QCOMPARE(confetti->player()->loopMode(), AnimationPlayer::LoopMode::playOnce);
    QVERIFY(confetti->player()->animation());
    QVERIFY(confetti->player()->isPlaying());
    // Clicks reach the view underneath.
    QCOMPARE(host.childAt(250, 150), below);
    // The overlay follows its host's size after the window is shown, not only when it is created.
    host.resize(700, 400);
    QCOMPARE(confetti->geometry(), QRect(0, 0, 700, 400));
    // It rests at its end and stays until its owner removes it.
    confetti->player()->setProgress(0.99);
    // Starting near the end lets the single play finish quickly; it then stops at exactly 1.0 and
    // stays visible.
    QTRY_VERIFY(!confetti->player()->isPlaying());
    QCOMPARE(confetti->player()->progress(), 1.0);
    QVERIFY(confetti->isVisible());
}

CORVANE_TEST_MAIN(AnimationLoaderViewTest)
#include "AnimationLoaderViewTest.moc"

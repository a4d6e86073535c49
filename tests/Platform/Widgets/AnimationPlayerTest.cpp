/*
 * Checks that LottieAnimation loads and renders the bundled loader and confetti animations, and
 * checks how AnimationPlayer plays them. The player cases are: play-once stopping at the end,
 * looping past the end, painting the current frame fitted into the widget, and not advancing while
 * hidden. QTRY_* waits until progress or signals change. test::waitPastDueTimers lets due timers
 * fire before the test asserts that nothing moved.
 */
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "Platform/Widgets/AnimationPlayer.h"
#include "Platform/Widgets/LottieAnimation.h"
#include "support/Settle.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {
// Several frames of the loader animation: long enough for a running player to tick.
constexpr std::chrono::milliseconds kSeveralFrames(100);

// Counts pixels with any alpha, which measures how much was drawn on a transparent image.
int paintedPixels(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0 ? 1 : 0;
    return n;
}
} // namespace

class AnimationPlayerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void namedAnimationsLoadOnceFromResources_data();
    void namedAnimationsLoadOnceFromResources();
    void missingOrBrokenAnimationIsNull();
    void loaderFramesDifferAndAreNotEmpty();
    void confettiEndsClear();
    void playOnceRunsToTheEndAndRests();
    void loopKeepsPlaying();
    void playerPaintsTheFrame();
    void hiddenPlayerDoesNotTick();
};

void AnimationPlayerTest::namedAnimationsLoadOnceFromResources_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("loader") << QStringLiteral("loader");
    QTest::newRow("confetti") << QStringLiteral("confetti");
}

void AnimationPlayerTest::namedAnimationsLoadOnceFromResources()
{
    QFETCH(QString, name);
    // named() caches by name: a second call returns the same object, as the last check shows.
    const auto a = LottieAnimation::named(name);
    QVERIFY(a);
    QVERIFY(a->frameCount() > 1);
    QVERIFY(a->frameRate() > 0);
    QVERIFY(a->duration() > 0);
    QVERIFY(!a->size().isEmpty());
    QCOMPARE(LottieAnimation::named(name).get(), a.get());
}

void AnimationPlayerTest::missingOrBrokenAnimationIsNull()
{
    // An unknown name, malformed JSON and empty data each give a null animation.
    QVERIFY(!LottieAnimation::named(QStringLiteral("no-such-animation")));
    QVERIFY(!LottieAnimation::fromData("{ not json", QString()));
    QVERIFY(!LottieAnimation::fromData(QByteArray(), QString()));
}

void AnimationPlayerTest::loaderFramesDifferAndAreNotEmpty()
{
    const auto a = LottieAnimation::named(QStringLiteral("loader"));
    QVERIFY(a);
    // frameAt maps a progress fraction to a frame. Frames at 0.25 and 0.6 must both draw more than
    // 100 pixels and differ from each other.
    const QImage early = a->render(a->frameAt(0.25), QSize(80, 80));
    const QImage late = a->render(a->frameAt(0.6), QSize(80, 80));
    QCOMPARE(early.size(), QSize(80, 80));
    QVERIFY(paintedPixels(early) > 100);
    QVERIFY(paintedPixels(late) > 100);
    QVERIFY(early != late);
}

void AnimationPlayerTest::confettiEndsClear()
{
    const auto a = LottieAnimation::named(QStringLiteral("confetti"));
    QVERIFY(a);
    QVERIFY(paintedPixels(a->render(a->frameAt(0.3), QSize(400, 300))) > 200);
    // At progress 1.0 the confetti frame draws nothing at all.
    QCOMPARE(paintedPixels(a->render(a->frameAt(1.0), QSize(400, 300))), 0);
}

void AnimationPlayerTest::playOnceRunsToTheEndAndRests()
{
    AnimationPlayer player(QStringLiteral("loader"), AnimationPlayer::LoopMode::playOnce);
    player.resize(80, 80);
    player.show();
    // Starting at 0.9 keeps the run short. finished fires once, progress stops at exactly 1.0, and
    // a later play() neither restarts nor emits again.
    player.setProgress(0.9);
    QSignalSpy finished(&player, &AnimationPlayer::finished);
    player.play();
    QVERIFY(player.isPlaying());
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(player.progress(), 1.0);
    QVERIFY(!player.isPlaying());
    // Playing again from the end does nothing: it rests there.
    player.play();
    QVERIFY(test::waitPastDueTimers(kSeveralFrames));
    QCOMPARE(player.progress(), 1.0);
    QCOMPARE(finished.count(), 1);
}

void AnimationPlayerTest::loopKeepsPlaying()
{
    AnimationPlayer player(QStringLiteral("loader"), AnimationPlayer::LoopMode::loop);
    player.resize(80, 80);
    player.show();
    // From 0.95 the loop soon passes 1.0. Landing above 0 and below 0.5 shows it wrapped instead
    // of stopping, and finished never fires.
    player.setProgress(0.95);
    QSignalSpy finished(&player, &AnimationPlayer::finished);
    QSignalSpy progress(&player, &AnimationPlayer::progressChanged);
    player.play();
    // Wraps past the end back to the beginning and goes on.
    QTRY_VERIFY(player.progress() < 0.5 && player.progress() > 0.0);
    QCOMPARE(finished.count(), 0);
    QVERIFY(player.isPlaying());
}

void AnimationPlayerTest::playerPaintsTheFrame()
{
    AnimationPlayer player(QStringLiteral("loader"), AnimationPlayer::LoopMode::loop);
    player.resize(120, 80); // wider than the square canvas: centred
    player.setProgress(0.4);
    const QImage img = player.grab().toImage();
    QVERIFY(paintedPixels(img) > 100);
    // Nothing drawn in the side margins of the aspect-fitted frame.
    QCOMPARE(paintedPixels(img.copy(0, 0, 15, 80)), 0);

    // A default-constructed player has no animation and paints nothing.
    AnimationPlayer empty;
    empty.resize(50, 50);
    QCOMPARE(paintedPixels(empty.grab().toImage()), 0);
}

// play() on a player never shown leaves progress at 0. Progress advances only after show, and
// stays put once the player is hidden.
void AnimationPlayerTest::hiddenPlayerDoesNotTick()
{
    AnimationPlayer player(QStringLiteral("loader"), AnimationPlayer::LoopMode::loop);
    player.resize(80, 80);
    player.play();
    QVERIFY(test::waitPastDueTimers(kSeveralFrames));
    QCOMPARE(player.progress(), 0.0);
    player.show();
    QTRY_VERIFY(player.progress() > 0.0);
    player.hide();
    const double stopped = player.progress();
    QVERIFY(test::waitPastDueTimers(kSeveralFrames));
    QCOMPARE(player.progress(), stopped);
}

CORVANE_TEST_MAIN(AnimationPlayerTest)
#include "AnimationPlayerTest.moc"

/*
 * Exercises the toast overlay against a real ToastManager inside a 1000×700 window whose whole
 * area is one button, so any click the overlay lets through shows up as a click on that button.
 * Each test posts toasts through the manager, waits with settle() until the card animations stop,
 * then inspects the overlay's cards list, where index 0 is the newest card, and the named child
 * widgets on each card. Between them the tests cover click pass-through, stacking geometry, the
 * copy and close buttons, click actions, subtitle wrapping, theme switching and the cap on visible
 * cards.
 */
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "Models/AppTheme.h"
#include "Views/Components/ToastOverlay.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using Style = ToastManager::Style;

namespace {

// A window with a button in the top-right corner, under the overlay.
struct Window
{
    // Parent of both the button and the overlay, so it owns and deletes them.
    QWidget root;
    QPushButton *below;
    // The overlay is built on this manager, and the tests post and inspect toasts only through it.
    ToastManager manager;
    ToastOverlay *overlay;

    // Defaults to the nord theme; borderFollowsTheTheme names it explicitly because it then
    // compares against the light theme.
    explicit Window(const AppTheme &theme = AppTheme::nord())
    {
        root.resize(1000, 700);
        below = new QPushButton(QStringLiteral("under"), &root);
        // The button fills the entire root, so a click that no card takes lands on it and emits
        // clicked.
        below->setGeometry(0, 0, 1000, 700);
        // Created after the button, the overlay is a later sibling and therefore stacks above it.
        overlay = new ToastOverlay(theme, manager, &root);
        root.show();
    }

    // Waits until the cards reached their places.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(!overlay->isAnimating(), 10000); }
};

// value() rather than at() gives a null pointer for an index past the end, which the tests can
// check instead of crashing.
QWidget *card(ToastOverlay *overlay, int index)
{
    return overlay->cards().value(index);
}

} // namespace

class ToastOverlayTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noToastLetsClicksThrough();
    void cardsStackNewestFirstTopRight();
    void onlyCardsTakeThePointer();
    void copyButtonOnlyForErrorsWithText_data();
    void copyButtonOnlyForErrorsWithText();
    void copyPutsExactlyTheSubtitleOnTheClipboard();
    void clickWithoutActionDoesNothing();
    void clickWithActionRunsItOnceAndCloses();
    void closeButtonDismisses();
    void longSubtitleWrapsTallerNotWider();
    void borderFollowsTheTheme();
    void sixthToastLeavesFiveCards();
};

// With no toasts the overlay stays hidden, so a click at (900, 40), in the top-right area where
// cards would appear, must reach the button.
void ToastOverlayTest::noToastLetsClicksThrough()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.root));
    QVERIFY(w.overlay->isHidden());
    QSignalSpy clicked(w.below, &QPushButton::clicked);
    QTest::mouseClick(w.root.windowHandle(), Qt::LeftButton, {}, QPoint(900, 40));
    QCOMPARE(clicked.count(), 1);
}

void ToastOverlayTest::cardsStackNewestFirstTopRight()
{
    Window w;
    // The last argument is a duration in seconds: clickWithoutActionDoesNothing shows that 60
    // becomes a dismiss interval of 60000 ms.
    w.manager.show(QStringLiteral("first"), std::nullopt, Style::success, 60);
    w.manager.show(QStringLiteral("second"), QStringLiteral("details"), Style::info, 60);
    w.settle();
    QCOMPARE(w.overlay->cards().size(), 2);
    QWidget *top = card(w.overlay, 0);
    QWidget *next = card(w.overlay, 1);
    // The newest toast is at index 0, so "second" sits on top and "first" sits below it.
    QCOMPARE(top->accessibleName(), QStringLiteral("second"));
    QCOMPARE(next->accessibleName(), QStringLiteral("first"));
    // The card is inset 16 px from the right and top edges. Qt's topRight() uses right() = left +
    // width − 1, so a card ending at x 983 gives the point (1000 − 16 − 1, 16).
    QCOMPARE(top->geometry().topRight(), QPoint(1000 - 16 - 1, 16));
    QCOMPARE(top->width(), ToastOverlay::kCardWidth);
    // bottom() + 1 is the first row below the top card, so the vertical gap between the two cards
    // is exactly kSpacing.
    QCOMPARE(next->y(), top->geometry().bottom() + 1 + ToastOverlay::kSpacing);
    QCOMPARE(next->x(), top->x());
}

void ToastOverlayTest::onlyCardsTakeThePointer()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.root));
    w.manager.show(QStringLiteral("a"), std::nullopt, Style::info, 60);
    w.manager.show(QStringLiteral("b"), std::nullopt, Style::info, 60);
    w.settle();
    QWidget *top = card(w.overlay, 0);
    QSignalSpy clicked(w.below, &QPushButton::clicked);
    // Between the two cards, and left of the column: the content below gets the click.
    const QPoint gap(top->geometry().center().x(), top->geometry().bottom() + 4);
    // Both this click and the next go through the window, so they are hit-tested the way real
    // input is.
    QTest::mouseClick(w.root.windowHandle(), Qt::LeftButton, {}, gap);
    QTest::mouseClick(w.root.windowHandle(), Qt::LeftButton, {}, QPoint(100, 30));
    QCOMPARE(clicked.count(), 2);
    // On a card it does not.
    QTest::mouseClick(w.root.windowHandle(), Qt::LeftButton, {}, top->geometry().center());
    // The count stays at 2: the card consumed the click and the button never saw it.
    QCOMPARE(clicked.count(), 2);
}

void ToastOverlayTest::copyButtonOnlyForErrorsWithText_data()
{
    // The style is stored as an int so the data table stays a plain type; the test casts it back
    // with Style(style).
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("subtitle"); // "-" for none
    QTest::addColumn<bool>("copy");
    QTest::newRow("error with text") << int(Style::error) << QStringLiteral("boom") << true;
    QTest::newRow("error without subtitle") << int(Style::error) << QStringLiteral("-") << false;
    // A null QString is a present but empty subtitle, as distinct from the "-" row, which passes
    // std::nullopt.
    QTest::newRow("error with empty subtitle") << int(Style::error) << QString() << false;
    QTest::newRow("success with text") << int(Style::success) << QStringLiteral("ok") << false;
    QTest::newRow("warning with text") << int(Style::warning) << QStringLiteral("hm") << false;
}

void ToastOverlayTest::copyButtonOnlyForErrorsWithText()
{
    QFETCH(int, style);
    QFETCH(QString, subtitle);
    QFETCH(bool, copy);
    Window w;
    // Turns the "-" marker into std::nullopt, so the overlay sees no subtitle at all rather than
    // an empty one.
    const auto sub = subtitle == QStringLiteral("-") ? std::nullopt : std::optional<QString>(subtitle);
    w.manager.show(QStringLiteral("Push failed"), sub, Style(style), 60);
    // No settle() is needed here because the card exists as soon as show() returns; only its final
    // position depends on the animation.
    QWidget *c = card(w.overlay, 0);
    QVERIFY(c);
    auto *button = c->findChild<QToolButton *>(QStringLiteral("toastCopyButton"));
    QCOMPARE(button != nullptr, copy);
    if (button)
        QCOMPARE(button->toolTip(), QStringLiteral("Copy error message"));
    QVERIFY(c->findChild<QToolButton *>(QStringLiteral("toastCloseButton")));
    // The subtitle label is created only when the subtitle is present and non-empty, and the close
    // button is created in every case.
    QCOMPARE(c->findChild<QLabel *>(QStringLiteral("toastSubtitle")) != nullptr, sub && !sub->isEmpty());
}

void ToastOverlayTest::copyPutsExactlyTheSubtitleOnTheClipboard()
{
    Window w;
    // Fills the clipboard first, so the comparison below proves that the copy button actually
    // overwrote it.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    // No duration is passed here, so the manager's default duration applies.
    w.manager.show(QStringLiteral("Commit failed"), QStringLiteral("fatal: not a git repository"),
                   Style::error);
    w.settle();
    auto *button = card(w.overlay, 0)->findChild<QToolButton *>(QStringLiteral("toastCopyButton"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("fatal: not a git repository"));
    // Copying leaves the toast open.
    QCOMPARE(w.manager.activeToasts().size(), 1);
}

void ToastOverlayTest::clickWithoutActionDoesNothing()
{
    Window w;
    w.manager.show(QStringLiteral("Saved"), QStringLiteral("notes.md"), Style::success, 60);
    w.settle();
    // The id is taken before the clicks so that the dismiss timer can be queried afterwards.
    const QUuid id = w.manager.activeToasts().first().id;
    QWidget *c = card(w.overlay, 0);
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseClick(c->findChild<QLabel *>(QStringLiteral("toastSubtitle")), Qt::LeftButton);
    QCOMPARE(w.manager.activeToasts().size(), 1);
    // The interval is still 60 s × 1000 = 60000 ms: neither click dismissed the toast or changed
    // its timer.
    QCOMPARE(w.manager.dismissInterval(id), std::optional<int>(60000));
}

void ToastOverlayTest::clickWithActionRunsItOnceAndCloses()
{
    Window w;
    int runs = 0;
    w.manager.show(QStringLiteral("Reminder"), QStringLiteral("Ship it"), Style::reminder, 6,
                   [&] { ++runs; });
    w.settle();
    // With an action set, a click on the card runs the action, and the toast leaves both the
    // manager and the cards list at once.
    QTest::mouseClick(card(w.overlay, 0), Qt::LeftButton, {}, QPoint(100, 10));
    QCOMPARE(runs, 1);
    QVERIFY(w.manager.activeToasts().isEmpty());
    QVERIFY(w.overlay->cards().isEmpty());
    // The card slides out, then the overlay steps aside.
    QTRY_VERIFY(w.overlay->isHidden());

    // A click on the subtitle that selects nothing counts as a click on the card.
    w.manager.show(QStringLiteral("Reminder"), QStringLiteral("Ship it"), Style::reminder, 6,
                   [&] { ++runs; });
    // A new card is needed because the first one was removed by the earlier click.
    w.settle();
    QTest::mouseClick(card(w.overlay, 0)->findChild<QLabel *>(QStringLiteral("toastSubtitle")),
                      Qt::LeftButton);
    QCOMPARE(runs, 2);
    QVERIFY(w.manager.activeToasts().isEmpty());
}

void ToastOverlayTest::closeButtonDismisses()
{
    Window w;
    w.manager.show(QStringLiteral("a"), std::nullopt, Style::info, 60);
    w.manager.show(QStringLiteral("b"), std::nullopt, Style::info, 60);
    w.settle();
    // Index 1 is the older toast "a", so closing it must leave only "b".
    auto *close = card(w.overlay, 1)->findChild<QToolButton *>(QStringLiteral("toastCloseButton"));
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(w.manager.activeToasts().size(), 1);
    QCOMPARE(w.manager.activeToasts().first().title, QStringLiteral("b"));
    QCOMPARE(w.overlay->cards().size(), 1);
}

void ToastOverlayTest::longSubtitleWrapsTallerNotWider()
{
    Window w;
    w.manager.show(QStringLiteral("Short"), QStringLiteral("one line"), Style::error, 60);
    // Twenty copies of a 21-character phrase make a 420-character subtitle, much more than one
    // line at kCardWidth.
    w.manager.show(QStringLiteral("Long"), QString(QStringLiteral("a long error message ")).repeated(20),
                   Style::error, 60);
    QWidget *longCard = card(w.overlay, 0);
    QWidget *shortCard = card(w.overlay, 1);
    QCOMPARE(longCard->width(), ToastOverlay::kCardWidth);
    // The card keeps its fixed width and grows in height by more than 60 px to hold the wrapped
    // text.
    QVERIFY(longCard->height() > shortCard->height() + 60);
    auto *subtitle = longCard->findChild<QLabel *>(QStringLiteral("toastSubtitle"));
    QVERIFY(subtitle->wordWrap());
    // The label's geometry is checked only after the animation has finished.
    w.settle();
    // Nothing of the text is cut off: the label got the height it needs.
    QVERIFY(subtitle->height() >= subtitle->heightForWidth(subtitle->width()));
    QVERIFY(subtitle->geometry().bottom() < longCard->height());
}

void ToastOverlayTest::borderFollowsTheTheme()
{
    Window w(AppTheme::nord());
    w.manager.show(QStringLiteral("x"), std::nullopt, Style::info, 60);
    w.settle();
    // The image matches the card's size and is filled transparent, so only the pixels the card
    // paints can change it.
    QImage img(card(w.overlay, 0)->size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // Alpha is compared in hundredths: nord's subtle border alpha of 0.12 rounds to 12, and the
    // light theme's is 15.
    QCOMPARE(qRound(w.overlay->theme().borderSubtle().alphaF() * 100), 12);
    w.overlay->setTheme(AppTheme::defaultLight());
    QCOMPARE(qRound(w.overlay->theme().borderSubtle().alphaF() * 100), 15);
    // The card is redrawn with the light material.
    card(w.overlay, 0)->render(&img, {}, {}, QWidget::RenderFlags());
    // Samples the horizontal middle 2 px below the top edge; a lightness above 200 out of 255
    // shows that the card repainted with the light theme.
    QVERIFY(img.pixelColor(ToastOverlay::kCardWidth / 2, 2).lightness() > 200);
}

void ToastOverlayTest::sixthToastLeavesFiveCards()
{
    Window w;
    // Six toasts go in with a cap of five, so the oldest one, t1, is dropped while t6 is first and
    // t2 is last.
    for (int i = 1; i <= 6; ++i)
        w.manager.show(QStringLiteral("t%1").arg(i), std::nullopt, Style::git, 60);
    QCOMPARE(w.overlay->cards().size(), 5);
    QCOMPARE(w.overlay->cards().first()->accessibleName(), QStringLiteral("t6"));
    QCOMPARE(w.overlay->cards().last()->accessibleName(), QStringLiteral("t2"));
    // findChildren counts every card widget that still exists, so the check is retried until the
    // dropped card's widget has gone.
    QTRY_COMPARE(w.overlay->findChildren<QWidget *>(QStringLiteral("toastCard")).size(), 5);
}

CORVANE_TEST_MAIN(ToastOverlayTest)
#include "ToastOverlayTest.moc"

// The conversation of a pull request with 150 comments: time until it is laid out and painted
// with every body rendered, and the memory it holds, against the same conversation with empty
// bodies, against a single comment, and against one body in a web page (the description's
// view), all in the same run (several rounds, medians).
#include <cstdio>

#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>

#include "BenchSupport.h"
#include "Platform/BeforeApplication.h"
#include "Views/PullRequests/PRBodyMarkdownView.h"
#include "Views/PullRequests/PRTimelineView.h"
#include "Views/PullRequests/SelfSizingMarkdownView.h"

using namespace corvane;

namespace {

constexpr int kComments = 150;
constexpr int kRounds = 5;

QList<PRTimelineEvent> conversation(int count, bool withBodies)
{
    QList<PRTimelineEvent> events;
    for (int i = 0; i < count; ++i) {
        PRTimelineEvent e;
        e.id = QString::number(i + 1);
        e.kind.type = PRTimelineEvent::Type::comment;
        e.kind.id = i + 1;
        e.kind.user = GitHubUser{QStringLiteral("user%1").arg(i % 7), {}, {}, {}};
        e.kind.body = withBodies ? QStringLiteral("Comment %1 with **bold**, `code` and a list:\n\n- one\n- two\n\n"
                                                  "```\nint x = %1;\n```\n")
                                       .arg(i)
                                 : QStringLiteral(" ");
        events.append(e);
    }
    return events;
}

// Heap in use: unlike the resident size it drops when memory is freed, so rounds after the first
// are measured too.
qint64 heapKiB()
{
    return qint64(mallinfo2().uordblks / 1024);
}

struct Figure
{
    double ms = 0;
    qint64 kib = 0;
};

// ms from handing the conversation over until the column has been painted with every body
// sized to its text, and the heap it holds in KiB while the screen stands.
Figure paint(int count, bool withBodies)
{
    const QList<PRTimelineEvent> events = conversation(count, withBodies);
    const qint64 before = heapKiB();
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *timeline = new PRTimelineView(PRTimelineView::Hooks{});
    area.setWidget(timeline);
    area.resize(820, 900);
    area.show();
    QElapsedTimer clock;
    clock.start();
    timeline->setContent(events, {}, {}, QStringLiteral("user1"), AppTheme::defaultDark());
    // The rows are built by now; the first body at the top of the view tells when a frame came.
    const QList<SelfSizingMarkdownView *> bodies = timeline->bodyViews();
    auto *painted = new bench::PaintCounter(bodies.isEmpty() ? static_cast<QWidget *>(timeline) : bodies.first()->viewport());
    const auto ready = [&] {
        if (painted->count() == 0)
            return false;
        for (SelfSizingMarkdownView *body : bodies)
            if (body->contentHeight() <= 0)
                return false;
        return bodies.size() == count;
    };
    if (!bench::waitUntil(ready, 120000))
        std::printf("the conversation of %d did not finish\n", count);
    return {double(clock.nsecsElapsed()) / 1e6, heapKiB() - before};
}

// ms until one body in a web page has loaded and reported its height.
double webBody()
{
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *view = new PRBodyMarkdownView;
    area.setWidget(view);
    area.resize(820, 900);
    area.show();
    bool loaded = false;
    QObject::connect(view, &WebView::contentHeightChanged, view, [&loaded] { loaded = true; });
    QElapsedTimer clock;
    clock.start();
    view->setMarkdown(conversation(1, true).first().kind.body, AppTheme::defaultDark());
    if (!bench::waitUntil([&] { return loaded; }, 300000))
        std::printf("the web body did not load\n");
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    bench::usePrivateOffscreenHome(home);
    BeforeApplication::run();
    QApplication app(argc, argv);
    // One warm-up so no configuration pays for the first fonts and styles, nor the engine's start.
    paint(kComments, true);
    webBody();
    QList<double> full, empty, one, web;
    QList<double> fullKiB, emptyKiB, oneKiB;
    for (int round = 0; round < kRounds; ++round) {
        const Figure f = paint(kComments, true);
        const Figure e = paint(kComments, false);
        const Figure o = paint(1, true);
        web.append(webBody());
        full.append(f.ms);
        empty.append(e.ms);
        one.append(o.ms);
        fullKiB.append(double(f.kib));
        emptyKiB.append(double(e.kib));
        oneKiB.append(double(o.kib));
        std::printf("round %d: 150 comments %.1f ms, empty bodies %.1f ms, one comment %.1f ms, one web body %.1f ms; "
                    "load %s\n",
                    round + 1, f.ms, e.ms, o.ms, web.last(), qPrintable(bench::loadAverage()));
    }
    const double f = bench::median(full), e = bench::median(empty), o = bench::median(one), w = bench::median(web);
    std::printf("conversation of %d comments: first paint %.1f ms (empty bodies %.1f ms, ratio %.2f; one comment "
                "%.1f ms, ratio %.1f; one body in a web page %.1f ms, ratio %.2f), heap +%.0f KiB (empty +%.0f KiB, "
                "one +%.0f KiB); load %s\n",
                kComments, f, e, e > 0 ? f / e : 0.0, o, o > 0 ? f / o : 0.0, w, w > 0 ? f / w : 0.0,
                bench::median(fullKiB),
                bench::median(emptyKiB), bench::median(oneKiB), qPrintable(bench::loadAverage()));
    return 0;
}

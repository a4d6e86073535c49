// The conversation of a pull request with 150 comments: time until every body is rendered and
// the memory it takes, against the same conversation with empty bodies in the same run.
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>

#include "BenchSupport.h"
#include "Platform/BeforeApplication.h"
#include "Views/PullRequests/PRBodyMarkdownView.h"
#include "Views/PullRequests/PRTimelineView.h"

using namespace corvane;

namespace {

constexpr int kComments = 150;

QList<PRTimelineEvent> conversation(bool withBodies)
{
    QList<PRTimelineEvent> events;
    for (int i = 0; i < kComments; ++i) {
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

// ms until every body reported its load, and the resident growth in KiB.
QPair<double, qint64> paint(bool withBodies)
{
    const qint64 before = bench::residentKiB();
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *timeline = new PRTimelineView(PRTimelineView::Hooks{});
    area.setWidget(timeline);
    area.resize(820, 900);
    area.show();
    QElapsedTimer clock;
    clock.start();
    timeline->setContent(conversation(withBodies), {}, {}, QStringLiteral("user1"), AppTheme::defaultDark());
    int loaded = 0;
    for (PRBodyMarkdownView *view : timeline->bodyViews())
        QObject::connect(view, &WebView::contentHeightChanged, view, [&loaded] { ++loaded; }, Qt::SingleShotConnection);
    if (!bench::waitUntil([&] { return loaded >= kComments; }, 300000))
        std::printf("only %d of %d bodies loaded\n", loaded, kComments);
    const double ms = double(clock.elapsed());
    return {ms, bench::residentKiB() - before};
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    bench::usePrivateOffscreenHome(home);
    BeforeApplication::run();
    QApplication app(argc, argv);
    // Warm the engine once so neither run pays its start.
    paint(false);
    const auto empty = paint(false);
    const auto full = paint(true);
    std::printf("conversation of %d comments: first paint %.0f ms (empty bodies %.0f ms, ratio %.2f), "
                "memory +%lld KiB (empty +%lld KiB); load %s\n",
                kComments, full.first, empty.first, empty.first > 0 ? full.first / empty.first : 0.0,
                static_cast<long long>(full.second), static_cast<long long>(empty.second),
                qPrintable(bench::loadAverage()));
    return 0;
}

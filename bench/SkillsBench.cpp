// Skills on 1,000 files (".skill", ".md" and folders with "SKILL.md", about 4 KB with front
// matter): listing them against a bare read of the same files, the active-skills block with three
// active ids and with none, and the skills panel's first show inside a window already on screen
// (the first time, and again with 1,000 items against 10) and refilter per keystroke.
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "BenchSupport.h"
#include "Platform/UserDefaults.h"
#include "Services/ClaudeCustomizeService.h"
#include "ViewModels/ActiveSkillsStore.h"
#include "ViewModels/AppState.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Skills/SkillsHubView.h"
#include "Views/Toolkit/CustomItemListPanel.h"
#include "Views/Toolkit/CustomItemListView.h"

using namespace corvane;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray body(int i)
{
    QByteArray text = "---\nname: skill" + QByteArray::number(i) + "\ndescription: bench skill " +
                      QByteArray::number(i) + "\n---\n";
    text += QByteArray(4096 - text.size(), 'x');
    return text;
}

qint64 bareRead(const QString &root)
{
    qint64 bytes = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll().size();
    }
    return bytes;
}

template <typename F> double medianMs(int runs, F work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return bench::median(times);
}

struct ShowTime
{
    double wallMs = 0;
    double cpuMs = 0; // of the GUI thread, which does all of the panel's work
};

// Builds the panel with its items inside host, shows it and waits for its list's first frame.
ShowTime firstShow(AppState &state, QWidget &host, const QList<CustomItem> &items)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu = bench::threadCpuMs();
    auto view = std::make_unique<SkillsHubView>(state, items, [](const CustomItem &) {}, [] {}, [] {});
    bench::PaintCounter paints(view->localSkills()->list()->viewport());
    host.layout()->addWidget(view.get());
    view->show();
    if (!paints.waitPastCount(0))
        std::printf("the skills list was never painted\n");
    return {double(clock.nsecsElapsed()) / 1e6, bench::threadCpuMs() - cpu};
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    bench::usePrivateOffscreenHome(home);
    QApplication app(argc, argv);
    const QString skills = QDir::homePath() + QStringLiteral("/.claude/skills");
    for (int i = 0; i < 1000; ++i) {
        if (i % 3 == 0)
            writeFile(skills + QStringLiteral("/s%1.skill").arg(i), body(i));
        else if (i % 3 == 1)
            writeFile(skills + QStringLiteral("/s%1.md").arg(i), body(i));
        else
            writeFile(skills + QStringLiteral("/s%1/SKILL.md").arg(i), body(i));
    }
    const QString load = bench::loadAverage();
    const double raw = medianMs(5, [&] { (void)bareRead(skills); });
    const double listing = medianMs(5, [] { (void)ClaudeCustomizeService::listSkills(QString()); });
    std::printf("listSkills, 1,000 files: %.1f ms; bare read %.1f ms; ratio %.2f (goal <= 2.0)  [load %s]\n", listing,
                raw, listing / raw, qPrintable(load));

    UserDefaults defaults(home.filePath(QStringLiteral("bench-defaults.json")));
    defaults.setValue(ActiveSkillsStore::storageKey,
                      QVariantList{"global-skill-s3", "global-skill-s500", "global-skill-s998"});
    ActiveSkillsStore active(defaults);
    active.loadIfNeeded();
    const double three = medianMs(5, [&] { (void)active.contextForInjection(std::nullopt, {}); });
    std::printf("active-skills block, 3 active: %.1f ms; ratio to listing %.2f (goal <= 1.2)  [load %s]\n", three,
                three / listing, qPrintable(bench::loadAverage()));
    UserDefaults empty(home.filePath(QStringLiteral("bench-empty.json")));
    ActiveSkillsStore none(empty);
    none.loadIfNeeded();
    const double nothing = medianMs(5, [&] { (void)none.contextForInjection(std::nullopt, {}); });
    std::printf("active-skills block, none active: %.4f ms (no folder read)  [load %s]\n", nothing,
                qPrintable(bench::loadAverage()));

    const QList<CustomItem> items = ClaudeCustomizeService::listSkills(QString());
    AppState state;
    // A window already on screen stands in for the application's: the first window of a process
    // pays once for the font database, a backing store and the style's icons, which the
    // application pays at start-up and not when the skills panel first opens.
    QWidget host;
    host.resize(900, 700);
    auto *column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("Toolkit"), &host);
    auto *search = new QLineEdit(&host);
    search->setClearButtonEnabled(true);
    column->addWidget(title);
    column->addWidget(search);
    // The application's sidebar draws its symbols before any section opens.
    column->addWidget(new QPushButton(SymbolIcon::icon(QStringLiteral("gear"), Qt::gray),
                                      QStringLiteral("Back"), &host));
    bench::PaintCounter hostPaints(&host);
    QElapsedTimer clock;
    clock.start();
    host.show();
    (void)hostPaints.waitPastCount(0);
    const double hostMs = double(clock.nsecsElapsed()) / 1e6;
    // The panel's first show in the process, with what it alone loads once (its icons and fonts).
    const ShowTime first = firstShow(state, host, items);
    // Later shows: 1,000 items against 10, alternating, so what grows with the items stands out.
    std::vector<double> many;
    std::vector<double> few;
    for (int round = 0; round < 7; ++round) {
        many.push_back(firstShow(state, host, items).wallMs);
        few.push_back(firstShow(state, host, items.mid(0, 10)).wallMs);
    }
    const double manyMs = bench::median(many);
    const double fewMs = bench::median(few);
    std::printf("skills panel, 1,000 items, in a window on screen (whose own first show took %.1f ms): first show "
                "%.1f ms, CPU %.1f ms (goal < 16 ms); again 1,000 items %.1f ms, 10 items %.1f ms, the items' part "
                "%.1f ms  [load %s]\n",
                hostMs, first.wallMs, first.cpuMs, manyMs, fewMs, manyMs - fewMs, qPrintable(bench::loadAverage()));

    SkillsHubView view(state, items, [](const CustomItem &) {}, [] {}, [] {});
    column->addWidget(&view);
    view.show();
    QCoreApplication::processEvents();
    const QString typed = QStringLiteral("skill 99");
    std::vector<double> keystrokes;
    for (int i = 1; i <= typed.size(); ++i) {
        QElapsedTimer key;
        key.start();
        view.localSkills()->setQuery(typed.left(i));
        QCoreApplication::processEvents();
        keystrokes.push_back(double(key.nsecsElapsed()) / 1e6);
    }
    std::printf("skills panel, 1,000 items: refilter per keystroke median %.2f ms, worst %.2f ms (goal < 16 ms)  "
                "[load %s]\n",
                bench::median(keystrokes), *std::max_element(keystrokes.begin(), keystrokes.end()),
                qPrintable(bench::loadAverage()));
    return 0;
}

// Skills on 1,000 files (".skill", ".md" and folders with "SKILL.md", about 4 KB with front
// matter): listing them against a bare read of the same files, the active-skills block with three
// active ids and with none, and the skills panel's first show and refilter per keystroke.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include "Platform/UserDefaults.h"
#include "Services/ClaudeCustomizeService.h"
#include "ViewModels/ActiveSkillsStore.h"
#include "ViewModels/AppState.h"
#include "Views/Skills/SkillsHubView.h"
#include "Views/Toolkit/CustomItemListPanel.h"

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
    QElapsedTimer clock;
    clock.start();
    SkillsHubView view(state, items, [](const CustomItem &) {}, [] {}, [] {});
    view.resize(900, 700);
    view.show();
    QCoreApplication::processEvents();
    const double firstShow = double(clock.nsecsElapsed()) / 1e6;
    const QString typed = QStringLiteral("skill 99");
    std::vector<double> keystrokes;
    for (int i = 1; i <= typed.size(); ++i) {
        QElapsedTimer key;
        key.start();
        view.localSkills()->setQuery(typed.left(i));
        QCoreApplication::processEvents();
        keystrokes.push_back(double(key.nsecsElapsed()) / 1e6);
    }
    std::printf("skills panel, 1,000 items: first show %.1f ms; refilter per keystroke median %.2f ms, worst %.2f ms "
                "(goal < 16 ms)  [load %s]\n",
                firstShow, bench::median(keystrokes), *std::max_element(keystrokes.begin(), keystrokes.end()),
                qPrintable(bench::loadAverage()));
    return 0;
}

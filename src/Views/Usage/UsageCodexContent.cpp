// The second agent's dashboard column.
#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ViewModels/AppState.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Usage/UsageCards.h"
#include "Views/Usage/UsageCharts.h"
#include "Views/Usage/UsageFormat.h"
#include "Views/Usage/UsageView.h"

namespace corvane {

namespace {
// Converts points to pixels with the shared zoom, as the other usage views do.
double pt(double points)
{
    return points * CVDesignTokens::shared().zoom();
}

// Copies a map's entries into key–count pairs sorted by count, highest first. The sort is stable,
// so equal counts keep the map's own iteration order. An empty map gives an empty list.
template <typename Map> QList<std::pair<QString, qint64>> sortedByCount(const Map &map)
{
    QList<std::pair<QString, qint64>> entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        entries.append({it.key(), it.value()});
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return entries;
}
} // namespace

// Stacks the Codex column from top to bottom, with 24 points between parts. The parts are a header
// whose refresh action calls loadCodexStats, the overview cards, a row with the daily chart beside
// the model card, the provider list and the limits note. The returned widget has no parent, so the
// caller's layout takes it over.
QWidget *UsageView::buildCodexContent(const CodexService::UsageStats &stats)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("codexUsageContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(pt(24)));
    column->addWidget(buildHeader(QStringLiteral("codex_icon"), QStringLiteral("Codex Usage"),
                                  QStringLiteral("Local Codex session usage from ~/.codex"), m_codexAccountLabel,
                                  [this] { loadCodexStats(); }, QStringLiteral("codexRefresh")));
    column->addWidget(buildCodexOverviewCards(stats));
    auto *charts = new QHBoxLayout;
    charts->setContentsMargins(0, 0, 0, 0);
    charts->setSpacing(int(pt(16)));
    // The daily chart takes all spare width (stretch 1) while the model card is held at 320
    // points. Both align to the top, so the shorter card is not stretched to match the taller one.
    charts->addWidget(buildCodexDailyChart(stats), 1, Qt::AlignTop);
    QWidget *models = buildCodexModelDistribution(stats);
    models->setFixedWidth(int(pt(320)));
    charts->addWidget(models, 0, Qt::AlignTop);
    column->addLayout(charts);
    column->addWidget(buildCodexProviders(stats));
    column->addWidget(buildCodexLimitsNote());
    return content;
}

QWidget *UsageView::buildCodexOverviewCards(const CodexService::UsageStats &stats)
{
    const AppTheme &theme = m_appState.currentTheme();
    const QColor accent = theme.accentColor.color();
    const QColor border = theme.borderSubtle();
    const QColor sub = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    auto *cards = new QWidget;
    cards->setObjectName(QStringLiteral("codexOverviewCards"));
    auto *layout = new QHBoxLayout(cards);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(pt(16)));
    // THREADS and TOKENS pair an all-time total with today's figure; token numbers go through
    // formatTokens.
    layout->addWidget(UsageCards::overviewStatCard(QStringLiteral("THREADS"), QString::number(stats.totalThreads),
                                                   QString::number(stats.threadsToday) + QStringLiteral(" active today"),
                                                   sub, QStringLiteral("rectangle.stack"), accent, border, theme.isDark));
    layout->addWidget(UsageCards::overviewStatCard(QStringLiteral("TOKENS"), UsageFormat::formatTokens(stats.totalTokens),
                                                   UsageFormat::formatTokens(stats.tokensToday) + QStringLiteral(" today"),
                                                   sub, QStringLiteral("cpu"), accent, border, theme.isDark));
    // MODELS and its subtitle count distinct keys, not usage: they are the sizes of the model and
    // provider maps.
    layout->addWidget(UsageCards::overviewStatCard(
        QStringLiteral("MODELS"), QString::number(stats.modelUsage.size()),
        QString::number(stats.providerUsage.size()) + QStringLiteral(" providers seen"), sub,
        QStringLiteral("brain.head.profile"), accent, border, theme.isDark));
    // Both dates are optional. A missing first date shows N/A, and a missing last date replaces
    // the whole subtitle. This card alone colours its subtitle with the accent instead of
    // secondary text.
    layout->addWidget(UsageCards::overviewStatCard(
        QStringLiteral("FIRST SESSION"),
        stats.firstSessionDate ? UsageFormat::shortMonthDay(*stats.firstSessionDate) : QStringLiteral("N/A"),
        stats.lastSessionDate ? QStringLiteral("Last active ") + UsageFormat::shortMonthDay(*stats.lastSessionDate)
                              : QStringLiteral("No recent sessions"),
        accent, QStringLiteral("calendar"), accent, border, theme.isDark));
    return cards;
}

QWidget *UsageView::buildCodexDailyChart(const CodexService::UsageStats &stats)
{
    const AppTheme &theme = m_appState.currentTheme();
    // Each chart card gets the theme's subtle border and 16 points between its heading and its
    // chart.
    auto *card = new DashboardCard(theme.borderSubtle());
    card->setObjectName(QStringLiteral("codexDailyChart"));
    card->content()->setSpacing(int(pt(16)));
    card->content()->addWidget(UsageCards::heading(QStringLiteral("Daily Threads"),
                                                   QStringLiteral("Codex thread activity over time"), theme.isDark));
    // Keeps at most the last 14 entries of dailyActivity: with 20 entries mid starts at 6, and
    // with 9 it starts at 0, so all are kept.
    const auto days = stats.dailyActivity.mid(std::max<qsizetype>(0, stats.dailyActivity.size() - 14));
    // The busiest day shown sets the scale passed to the chart. An empty window uses 1. A window
    // of all-zero days keeps 0, which barHeight turns into the 4-point minimum through its NaN
    // check.
    qint64 max = 0;
    for (const auto &day : days)
        max = std::max(max, day.threadCount);
    if (days.isEmpty())
        max = 1;
    QList<DailyBarChart::Day> bars;
    for (const auto &day : days) {
        // Each bar carries its short date, its thread count and a colour from barColor against the
        // same max. Its plain-text tip gives the full date, the threads and the formatted tokens.
        bars.append({UsageFormat::shortDate(day.date), day.threadCount,
                     UsageFormat::barColor(day.threadCount, max, theme.accentColor.color()),
                     QStringLiteral("%1: %2 threads, %3 tokens")
                         .arg(day.date)
                         .arg(day.threadCount)
                         .arg(UsageFormat::formatTokens(day.tokenCount))});
    }
    auto *chart = new DailyBarChart;
    chart->setObjectName(QStringLiteral("codexDailyBars"));
    chart->setAccessibleName(QStringLiteral("Daily threads"));
    chart->setDays(bars, max);
    card->content()->addWidget(chart);
    return card;
}

QWidget *UsageView::buildCodexModelDistribution(const CodexService::UsageStats &stats)
{
    const AppTheme &theme = m_appState.currentTheme();
    auto *card = new DashboardCard(theme.borderSubtle());
    card->setObjectName(QStringLiteral("codexModelDistribution"));
    card->content()->setSpacing(int(pt(16)));
    card->content()->addWidget(UsageCards::heading(QStringLiteral("Model Distribution"),
                                                   QStringLiteral("Token usage by Codex model"), theme.isDark));
    // Every model's share is taken against this sum of all model tokens.
    qint64 total = 0;
    for (const qint64 tokens : stats.modelUsage)
        total += tokens;
    QList<ShareBars::Row> rows;
    // Rows run from most to fewest tokens, all in the same green, with the token total as each
    // row's detail line.
    for (const auto &[model, tokens] : sortedByCount(stats.modelUsage)) {
        const double share = UsageFormat::share(tokens, total);
        rows.append({model, UsageFormat::shareText(share), share, UsageFormat::kGreen,
                     UsageFormat::formatTokens(tokens) + QStringLiteral(" tokens")});
    }
    // With no model data the card keeps only its heading, and no empty bars widget is added.
    if (!rows.isEmpty()) {
        auto *bars = new ShareBars;
        bars->setObjectName(QStringLiteral("codexModelShares"));
        bars->setRows(rows);
        card->content()->addWidget(bars);
    }
    return card;
}

QWidget *UsageView::buildCodexProviders(const CodexService::UsageStats &stats)
{
    const AppTheme &theme = m_appState.currentTheme();
    auto *card = new DashboardCard(theme.borderSubtle());
    card->setObjectName(QStringLiteral("codexProviders"));
    card->content()->setSpacing(int(pt(14)));
    card->content()->addWidget(UsageCards::heading(QStringLiteral("Provider Sources"),
                                                   QStringLiteral("Observed model providers in local Codex threads"),
                                                   theme.isDark));
    const QColor primary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark);
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    // One line per provider, busiest first: a capitalised name on the left and the thread count
    // pushed right by a stretch. The word is "thread" only for exactly 1.
    for (const auto &[provider, threads] : sortedByCount(stats.providerUsage)) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        QLabel *name = UsageCards::text(UsageFormat::capitalizedWords(provider), 12, QFont::Medium, primary);
        name->setObjectName(QStringLiteral("providerName"));
        line->addWidget(name);
        line->addStretch(1);
        QLabel *count = UsageCards::text(QString::number(threads) + (threads == 1 ? QStringLiteral(" thread")
                                                                                    : QStringLiteral(" threads")),
                                         11, QFont::Medium, secondary);
        // Replaces the font that text() just set with the systemFont variant whose third argument
        // is true, the same kind the charts use for their number labels.
        count->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::medium, true, CVDesignTokens::shared().zoom()));
        count->setObjectName(QStringLiteral("providerThreads"));
        line->addWidget(count);
        card->content()->addLayout(line);
    }
    return card;
}

QWidget *UsageView::buildCodexLimitsNote()
{
    const AppTheme &theme = m_appState.currentTheme();
    auto *card = new DashboardCard(theme.borderSubtle());
    card->setObjectName(QStringLiteral("codexLimitsNote"));
    card->content()->setSpacing(int(pt(8)));
    // The title reuses the 15-point semibold heading style, without a subtitle.
    card->content()->addWidget(UsageCards::text(QStringLiteral("Account Limits"), 15, QFont::DemiBold,
                                                CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark)));
    // Our own text with its inline code style; nothing from data.
    auto *note = new QLabel(QStringLiteral("Codex account limits are not exposed locally the same way Claude's "
                                           "<code>/cost</code> output is. This view shows local thread and token usage "
                                           "from your Codex state database."));
    // Rich text is needed for the code tag to render, and word wrap lets the paragraph follow the
    // card's width.
    note->setTextFormat(Qt::RichText);
    note->setWordWrap(true);
    note->setFont(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::regular, false, CVDesignTokens::shared().zoom()));
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark));
    note->setPalette(palette);
    card->content()->addWidget(note);
    return card;
}

} // namespace corvane

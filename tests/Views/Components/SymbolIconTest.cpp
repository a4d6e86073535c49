/*
 * Checks SymbolIcon's name table and rendering. Every name used by the views or produced by the
 * models' icon tables must be mapped and must render at least one visible pixel. Icons must draw
 * in the requested colour and paint identically on repeated paints and through copies. Assets keep
 * their own colour, and an unknown name yields a null icon and a warning.
 */
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "Models/CustomItem.h"
#include "Models/MCPServer.h"
#include "Models/MarketplacePlugin.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Toolkit/CreateAgentSheet.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class SymbolIconTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyUsedNameIsMapped_data();
    void everyUsedNameIsMapped();
    void drawsInTheRequestedColour();
    void paintsAlikeEveryTime();
    void assetsKeepTheirOwnColour();
    void unknownNameGivesNullIcon();
};

void SymbolIconTest::everyUsedNameIsMapped_data()
{
    QTest::addColumn<QString>("name");
    // Sidebar and Git sections, then the toasts' icons.
    for (const char *n : {"icon-agent",
                          "icon-sessions",
                          "square.grid.2x2",
                          "note.text",
                          "checklist",
                          "files",
                          "work_hub_icon",
                          "icon-usage",
                          "terminal",
                          "icon-toolkit",
                          "changes",
                          "branch",
                          "pr",
                          "icon-stashes",
                          "icon-tag",
                          "icon-git_history",
                          "worktrees",
                          "success",
                          "icon-error",
                          "icon-warn",
                          "info",
                          "arrow.triangle.branch",
                          "bell.badge.fill",
                          "doc.on.doc",
                          "xmark"})
        QTest::newRow(n) << QString::fromLatin1(n);
    // Names that come out of the models' tables: every Toolkit category, MCP source, plug-in
    // category and agent tool.
    QSet<QString> fromTables;
    // The names go into a set, so a name produced by several tables makes only one row.
    for (CustomItem::ItemType type : CustomItem::allTypes())
        fromTables << CustomItem::icon(type);
    for (MCPSource source : MCPServer::allSources())
        fromTables << MCPServer::icon(source);
    // The last entry is not one of the listed categories, so whatever categoryIcon returns for it
    // must be mapped as well.
    for (const char *category : {"development", "productivity", "deployment", "security", "design", "testing",
                                 "database", "monitoring", "automation", "learning", "migration", "location",
                                 "something else"}) {
        MarketplacePlugin plugin;
        plugin.category = QString::fromLatin1(category);
        fromTables << plugin.categoryIcon();
    }
    for (const CreateAgentSheet::Tool &tool : CreateAgentSheet::tools())
        fromTables << QString::fromLatin1(tool.icon);
    for (const QString &name : fromTables)
        QTest::newRow(qPrintable(QStringLiteral("table: ") + name)) << name;
}

void SymbolIconTest::everyUsedNameIsMapped()
{
    QFETCH(QString, name);
    QVERIFY(SymbolIcon::contains(name));
    const QIcon icon = SymbolIcon::icon(name, Qt::red);
    QVERIFY(!icon.isNull());
    const QImage img = icon.pixmap(QSize(24, 24)).toImage();
    bool painted = false;
    for (int y = 0; y < img.height() && !painted; ++y)
        for (int x = 0; x < img.width() && !painted; ++x)
            painted = qAlpha(img.pixel(x, y)) > 0;
    QVERIFY2(painted, "the icon rendered nothing");
}

static QColor strongestPixel(const QImage &img)
{
    // Starting fully transparent and replacing only on strictly higher alpha returns the first
    // most opaque pixel. For an antialiased glyph, that is a fully covered pixel whose colour is
    // not blended with the background.
    QColor best(0, 0, 0, 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > best.alpha())
                best = QColor::fromRgba(img.pixel(x, y));
    return best;
}

void SymbolIconTest::drawsInTheRequestedColour()
{
    const QImage img =
        SymbolIcon::icon(QStringLiteral("note.text"), QColor(0, 200, 0)).pixmap(48, 48).toImage();
    const QColor c = strongestPixel(img);
    // A fully covered pixel must carry exactly the requested colour.
    QCOMPARE(c.alpha(), 255);
    QCOMPARE(c.red(), 0);
    QCOMPARE(c.green(), 200);
    QCOMPARE(c.blue(), 0);
}

void SymbolIconTest::paintsAlikeEveryTime()
{
    // QIcon::paint draws straight through the engine, once per repaint, and
    // copies of the icon draw through a clone of it.
    const QIcon icon = SymbolIcon::icon(QStringLiteral("xmark"), QColor(0, 0, 200));
    auto painted = [](const QIcon &i, const QSize &size) {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            i.paint(&p, img.rect());
        }
        return img;
    };
    const QImage first = painted(icon, QSize(32, 32));
    QCOMPARE(strongestPixel(first).rgb(), QColor(0, 0, 200).rgb());
    // QImage equality compares pixels, so a second paint must match the first exactly.
    QCOMPARE(painted(icon, QSize(32, 32)), first);
    QVERIFY(strongestPixel(painted(icon, QSize(16, 16))).alpha() > 0);
    QIcon copy = icon;
    // detach gives the copy its own icon data, so the comparison below covers painting through the
    // cloned engine.
    copy.detach();
    QCOMPARE(painted(copy, QSize(32, 32)), first);
}

void SymbolIconTest::assetsKeepTheirOwnColour()
{
    QCOMPARE(SymbolIcon::assetColor(QStringLiteral("icon-error")),
             std::optional<QColor>(QColor(0xFF, 0x3B, 0x30)));
    // A plain symbol has no asset colour, so the optional is empty.
    QVERIFY(!SymbolIcon::assetColor(QStringLiteral("checklist")));
    const QColor c =
        strongestPixel(SymbolIcon::asset(QStringLiteral("success"), Qt::blue).pixmap(40, 40).toImage());
    // The requested blue is not used; the asset keeps its own green.
    QCOMPARE(c.rgb(), QColor(0x34, 0xC7, 0x59).rgb());
}

void SymbolIconTest::unknownNameGivesNullIcon()
{
    // ignoreMessage must come before the call. It also fails the test if that warning is never
    // emitted.
    QTest::ignoreMessage(QtWarningMsg, "no icon mapped for the symbol \"no.such.symbol\"");
    QVERIFY(SymbolIcon::icon(QStringLiteral("no.such.symbol"), Qt::red).isNull());
    QVERIFY(!SymbolIcon::contains(QStringLiteral("no.such.symbol")));
}

CORVANE_TEST_MAIN(SymbolIconTest)
#include "SymbolIconTest.moc"

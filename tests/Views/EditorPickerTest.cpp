/*
 * Tests EditorPicker, the per-pane control that opens a folder in a detected editor. Each picker
 * gets its editor list from a lambda. It shows a main button, paneEditorOpen, for the current
 * default and a chooser menu with one row per editor, named editorRow_<id>. The chosen id is
 * stored in UserDefaults under kLastEditorKey, so a choice made in one pane shows at once in every
 * other pane. An editor whose program cannot start posts an error toast through ToastManager.
 */
#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "Platform/UserDefaults.h"
#include "ViewModels/ToastManager.h"
#include "Views/EditorPicker.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// m_editors is what each picker's provider lambda returns; m_dir is both the folder the pickers
// open and the place the editor script is written.
class EditorPickerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void shownOnlyWithAFolderAndAnEditor();
    void theLastChoiceIsEveryPanesDefault();
    void aFailedStartShowsAnErrorToast();

private:
    QList<DetectedEditor> m_editors;
    QTemporaryDir m_dir;
};

// QtTest runs this before every test; clearing the remembered choice makes the first listed
// editor, Alpha, the default again.
void EditorPickerTest::init()
{
    UserDefaults::standard().remove(EditorPicker::kLastEditorKey);
    // The script creates opened-by-<second argument> inside the folder given first, so with the
    // arguments {"%f", "beta"} a Beta launch leaves m_dir/opened-by-beta and the start can be
    // checked on disk.
    const QString stub = test::writeScript(m_dir.filePath("editor"), "#!/bin/sh\ntouch \"$1/opened-by-$2\"\n");
    m_editors = {{"a.desktop", "Alpha", stub, {"%f", "alpha"}, {}, {}},
                 {"b.desktop", "Beta", stub, {"%f", "beta"}, {}, {}}};
}

void EditorPickerTest::shownOnlyWithAFolderAndAnEditor()
{
    QWidget host;
    // A child widget only counts as visible once its top-level parent is shown, so without this
    // isVisible would stay false in every case below.
    host.show();
    EditorPicker none(&host, [] { return QList<DetectedEditor>{}; });
    none.setFolder(m_dir.path(), Qt::gray, Qt::transparent, Qt::blue);
    QVERIFY(!none.isVisible());
    // The picker shows only with both a non-empty editor list and a folder; either one missing
    // hides it.
    EditorPicker picker(&host, [this] { return m_editors; });
    picker.setFolder(std::nullopt, Qt::gray, Qt::transparent, Qt::blue);
    QVERIFY(!picker.isVisible());
    picker.setFolder(m_dir.path(), Qt::gray, Qt::transparent, Qt::blue);
    QVERIFY(picker.isVisible());
    auto *open = picker.findChild<QToolButton *>("paneEditorOpen");
    QCOMPARE(open->text(), QStringLiteral("Alpha"));
    QCOMPARE(open->toolTip(), QStringLiteral("Open in Alpha"));
    QCOMPARE(picker.findChild<QToolButton *>("paneEditorChooser")->toolTip(), QStringLiteral("Choose editor"));
}

void EditorPickerTest::theLastChoiceIsEveryPanesDefault()
{
    QWidget host;
    host.show();
    EditorPicker first(&host, [this] { return m_editors; });
    EditorPicker second(&host, [this] { return m_editors; });
    first.setFolder(m_dir.path(), Qt::gray, Qt::transparent, Qt::blue);
    second.setFolder(m_dir.path(), Qt::gray, Qt::transparent, Qt::blue);
    // openPicker returns the chooser menu; Beta's row starts unchecked because Alpha is the
    // default.
    QMenu *menu = first.openPicker();
    QCOMPARE(menu->actions().size(), 2);
    QVERIFY(!menu->findChild<QAction *>("editorRow_b.desktop")->isChecked());
    menu->findChild<QAction *>("editorRow_b.desktop")->trigger();
    menu->close();
    QTRY_VERIFY(QFileInfo::exists(m_dir.filePath("opened-by-beta")));
    // Triggering a row both launches that editor and stores its id.
    QCOMPARE(UserDefaults::standard().stringValue(EditorPicker::kLastEditorKey), QStringLiteral("b.desktop"));
    // Both headers follow at once.
    QCOMPARE(second.findChild<QToolButton *>("paneEditorOpen")->text(), QStringLiteral("Beta"));
    menu = second.openPicker();
    QVERIFY(menu->findChild<QAction *>("editorRow_b.desktop")->isChecked());
    menu->close();
    second.findChild<QToolButton *>("paneEditorOpen")->click();
    QTRY_VERIFY(QFileInfo::exists(m_dir.filePath("opened-by-beta")));
}

void EditorPickerTest::aFailedStartShowsAnErrorToast()
{
    QWidget host;
    EditorPicker picker(&host, [this] {
        return QList<DetectedEditor>{{"gone.desktop", "Gone", m_dir.filePath("missing"), {"%f"}, {}, {}}};
    });
    picker.setFolder(m_dir.path(), Qt::gray, Qt::transparent, Qt::blue);
    picker.findChild<QToolButton *>("paneEditorOpen")->click();
    const QList<ToastManager::Toast> toasts = ToastManager::shared().activeToasts();
    QVERIFY(!toasts.isEmpty());
    QCOMPARE(toasts.constFirst().title, QStringLiteral("Couldn't open Gone"));
    QCOMPARE(toasts.constFirst().style, ToastManager::Style::error);
}

CORVANE_TEST_MAIN(EditorPickerTest)
#include "EditorPickerTest.moc"

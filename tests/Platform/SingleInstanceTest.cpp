/*
 * Tests SingleInstance, where one running copy listens on a local socket at socketPath() and emits
 * fileReceived for files that a later start hands to it. localMarkdownPath accepts an existing
 * local .md or .markdown file, in any letter case, given as a path or a local file URL, and
 * returns an absolute path, else an empty string. Lines that peers send are checked again, so only
 * real local files come through.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/SingleInstance.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Creates a small file and returns its absolute path, or an empty string if it cannot be opened.
QString touch(const QTemporaryDir &dir, const QString &name)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("# note\n");
    return QFileInfo(f).absoluteFilePath();
}

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void localMarkdownPath_data();
    void localMarkdownPath();
    void secondStartHandsItsFileOver();
    void peerTextIsCheckedAgain();
};

void SingleInstanceTest::localMarkdownPath_data()
{
    // The '$' is replaced with the folder path before the call.
    QTest::addColumn<QString>("argument"); // "$" stands for the temporary folder
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain path") << "$/notes.md" << true;
    QTest::newRow("capital extension") << "$/README.MD" << true;
    QTest::newRow("markdown") << "$/doc.markdown" << true;
    QTest::newRow("file URL") << "file://$/notes.md" << true;
    QTest::newRow("text file") << "$/plain.txt" << false;
    QTest::newRow("missing file") << "$/gone.md" << false;
    QTest::newRow("web URL") << "https://example.com/notes.md" << false;
    // A file URL naming another host is refused.
    QTest::newRow("remote file URL") << "file://otherhost$/notes.md" << false;
    QTest::newRow("other scheme") << "ftp://example.com/a.md" << false;
    // A folder with a .md name is refused.
    QTest::newRow("folder named .md") << "$/dir.md" << false;
}

void SingleInstanceTest::localMarkdownPath()
{
    QFETCH(QString, argument);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    touch(dir, QStringLiteral("notes.md"));
    touch(dir, QStringLiteral("README.MD"));
    touch(dir, QStringLiteral("doc.markdown"));
    touch(dir, QStringLiteral("plain.txt"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dir.md")));
    argument.replace(QLatin1Char('$'), dir.path());
    const QString path = SingleInstance::localMarkdownPath(argument);
    QCOMPARE(!path.isEmpty(), accepted);
    if (accepted)
        QVERIFY(QFileInfo(path).isAbsolute());
}

void SingleInstanceTest::secondStartHandsItsFileOver()
{
    QTemporaryDir dir;
    const QString file = touch(dir, QStringLiteral("handed.md"));
    // No copy may already be listening, or the handover would go there instead.
    QVERIFY(!SingleInstance::isAnotherRunning());
    SingleInstance first;
    QVERIFY(first.listen());
    QVERIFY(QFileInfo(SingleInstance::socketPath()).exists());
    QSignalSpy received(&first, &SingleInstance::fileReceived);
    // The second start runs its blocking calls while this instance serves.
    auto second = QtConcurrent::run([file] {
        return SingleInstance::isAnotherRunning() && SingleInstance::handOver(file);
    });
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), file);
    QTRY_VERIFY(second.isFinished());
    // handOver returned true after the running copy got the file.
    QVERIFY(second.result());
}

void SingleInstanceTest::peerTextIsCheckedAgain()
{
    QTemporaryDir dir;
    touch(dir, QStringLiteral("ok.md"));
    SingleInstance first;
    QVERIFY(first.listen());
    QSignalSpy received(&first, &SingleInstance::fileReceived);
    // A web URL, a missing file, a relative name and one real file: only the last may come
    // through.
    const QStringList lines = {QStringLiteral("https://example.com/x.md"), dir.filePath(QStringLiteral("missing.md")),
                               QStringLiteral("relative.md"), dir.filePath(QStringLiteral("ok.md"))};
    for (const QString &line : lines) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketPath());
        QVERIFY(socket.waitForConnected(5000));
        // Each peer sends its path as one line ending in a newline.
        socket.write(line.toUtf8() + '\n');
        QVERIFY(socket.waitForBytesWritten(5000));
        // The server closing the connection shows the line was handled before the next peer
        // connects.
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
    }
    // Exactly one file, the real one, must arrive.
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), dir.filePath(QStringLiteral("ok.md")));
}

CORVANE_TEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"

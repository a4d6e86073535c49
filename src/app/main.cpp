#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane Lite"));
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Corvane Lite"));
    window.resize(1400, 900);
    window.setMinimumSize(1000, 600);
    window.show();
    return QApplication::exec();
}

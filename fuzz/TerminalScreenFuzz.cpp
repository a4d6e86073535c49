// Program output reaches the terminal screen the way a pseudo-terminal delivers
// it: in reads cut at any point. Text must end the same on screen as when the
// whole output arrives at once, and the screen must draw whatever it holds.
#include <cstdlib>

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QImage>
#include <QPainter>

#include "FuzzInput.h"
#include "Platform/Widgets/TerminalView.h"

using namespace corvane;

namespace {

void prepare(TerminalView &view, size_t size, const uint8_t *data)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    view.setFont(font);
    view.setScrollbackLines(200);
    // A size that follows from the input, from one cell up.
    const int columns = size > 0 ? 1 + data[0] % 120 : 80;
    const int rows = size > 1 ? 1 + data[1] % 40 : 24;
    view.resize(columns * view.cellSize().width(), rows * view.cellSize().height());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    // Never destroyed: torn down among the other exit-time destructors, the application's shared
    // GL context (which the linked web engine asks for) is cleaned up after its thread data.
    static auto *app = new QApplication(*argc, *argv);
    Q_UNUSED(app);
    // Fonts load once, here, not in the first timed run.
    TerminalView warmUp;
    prepare(warmUp, 0, nullptr);
    warmUp.feed(QByteArrayLiteral("warm \x1b[1mup\x1b[0m"));
    QImage image(warmUp.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    warmUp.render(&painter);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TerminalView whole;
    prepare(whole, size, data);
    whole.feed(fuzz::bytes(data, size));

    TerminalView cut;
    prepare(cut, size, data);
    fuzz::Reads(data, size).forEach([&](const uint8_t *read, size_t length) { cut.feed(fuzz::bytes(read, length)); });

    // Malformed UTF-8 cut between reads may decode otherwise; the emulator's affair.
    const bool text = QUtf8StringView(reinterpret_cast<const char *>(data), qsizetype(size)).isValidUtf8();
    if (text && (whole.exportText() != cut.exportText() || whole.cursorPosition() != cut.cursorPosition())) {
        qWarning().noquote() << "whole:" << whole.cursorPosition() << whole.exportText().toUtf8().toPercentEncoding(" ");
        qWarning().noquote() << "cut:  " << cut.cursorPosition() << cut.exportText().toUtf8().toPercentEncoding(" ");
        std::abort();
    }

    QImage image(cut.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    cut.render(&painter);
    return 0;
}

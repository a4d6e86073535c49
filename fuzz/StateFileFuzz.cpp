// State files after a crash or a hand edit: whatever a file holds, reading it
// either gives its content or sets the file aside whole; nothing is lost.
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FuzzInput.h"
#include "Platform/StateFile.h"

using namespace corvane;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void place(const QString &path, const QByteArray &data)
{
    if (!StateFile::writeAtomically(path, data) || contents(path) != data)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::scratchFolder() + QStringLiteral("/state.json");
    const QByteArray input = fuzz::bytes(data, size);

    for (const auto shape : {StateFile::JsonShape::Any, StateFile::JsonShape::Object, StateFile::JsonShape::Array}) {
        place(path, input);
        QString aside;
        const auto document = StateFile::readJson(path, shape, &aside);
        if (document) {
            if (!aside.isEmpty() || contents(path) != input)
                std::abort();
        } else {
            if (aside.isEmpty() || QFile::exists(path) || contents(aside) != input)
                std::abort();
            QFile::remove(aside);
        }
    }

    // Text that is accepted must write back to the very same bytes.
    if (const auto text = StateFile::decodeUtf8(input); text && text->toUtf8() != input)
        std::abort();
    place(path, input);
    const auto read = StateFile::readUtf8(path);
    if (read.status != (StateFile::decodeUtf8(input) ? StateFile::TextStatus::Ok : StateFile::TextStatus::NotText))
        std::abort();
    return 0;
}

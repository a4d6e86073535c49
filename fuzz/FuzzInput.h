#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

namespace corvane::fuzz {

// The input as Qt text, the way the services decode tool output.
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A folder for targets that write files: in memory where the machine has one (/dev/shm),
// so each execution's sync to disk costs nothing.
inline QString scratchFolder()
{
    static QTemporaryDir folder = [] {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        if (shm.isDir() && shm.isWritable())
            return QTemporaryDir(QStringLiteral("/dev/shm/corvane-fuzz-XXXXXX"));
        return QTemporaryDir();
    }();
    return folder.path();
}

// A file's bytes (empty when it cannot be read), and a file given exactly these bytes.
inline QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool placeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Cuts an input into reads of random lengths, as a pipe or pseudo-terminal
// delivers it. The cuts follow from the bytes themselves, so every input keeps
// its cuts when replayed and the corpus stays plain samples.
class Reads
{
public:
    Reads(const uint8_t *data, size_t size) : m_data(data), m_size(size), m_random(hash(data, size)) {}

    // Calls f(pointer, length) for each read in order.
    template <typename F> void forEach(F &&f)
    {
        size_t at = 0;
        while (at < m_size) {
            // Mostly short reads, where cuts fall inside sequences; now and then a long one.
            const size_t most = m_random() % 8 == 0 ? 4096 : 16;
            const size_t length = std::min<size_t>(m_size - at, 1 + m_random() % most);
            f(m_data + at, length);
            at += length;
        }
    }

private:
    static uint32_t hash(const uint8_t *data, size_t size)
    {
        uint32_t h = 2166136261u;
        for (size_t i = 0; i < size; ++i)
            h = (h ^ data[i]) * 16777619u;
        return h;
    }

    const uint8_t *m_data;
    size_t m_size;
    std::minstd_rand m_random;
};

} // namespace corvane::fuzz

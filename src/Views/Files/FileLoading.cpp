/*
 * Sorts files into markdown, image and text-previewable by extension and content, and reads one
 * file for the preview. `canPreviewFile` rejects a fixed list of binary extensions first. It then
 * opens the file and checks only the size cap and the first 512 bytes. `load` records the stamp
 * and applies a size cap, which is larger for images. It keeps an image's raw bytes and decodes
 * any other file as UTF-8. Any failure leaves the content empty and puts a prefixed message in
 * `error`.
 */
#include "Views/Files/FileLoading.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

namespace corvane::FileLoading {

namespace {

// Lowercased so "README.MD" matches "md". Only the last suffix counts: "a.tar.gz" gives "gz". A
// name without a dot gives an empty suffix, which is in no set.
QString extensionOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

// Valid UTF-8 except, perhaps, for the start of a character cut off at the end.
bool isUtf8Prefix(const QByteArray &bytes)
{
    qsizetype i = 0;
    const qsizetype size = bytes.size();
    while (i < size) {
        const auto lead = static_cast<unsigned char>(bytes.at(i));
        // The lead byte gives the sequence length. For example, 0xE2 >> 4 is 0xE, so 3. A
        // continuation byte (0x80–0xBF) in lead position gives 0 and fails. Leads 0xC0/0xC1 could
        // only be overlong, and leads above 0xF4 go past U+10FFFF.
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || (length == 2 && lead < 0xC2) || lead > 0xF4)
            return false;
        for (int k = 1; k < length; ++k) {
            // The 512-byte read can split a character. The cut tail is accepted instead of being
            // judged on half a sequence.
            if (i + k >= size)
                return true; // cut here by the read
            const auto next = static_cast<unsigned char>(bytes.at(i + k));
            if ((next & 0xC0) != 0x80)
                return false;
            // Overlong forms, surrogates and code points past U+10FFFF.
            if (k == 1 && ((lead == 0xE0 && next < 0xA0) || (lead == 0xED && next > 0x9F) ||
                           (lead == 0xF0 && next < 0x90) || (lead == 0xF4 && next > 0x8F)))
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace

bool isMarkdownFile(const QString &path)
{
    const QString extension = extensionOf(path);
    return extension == QLatin1String("md") || extension == QLatin1String("markdown");
}

bool isImageFile(const QString &path)
{
    static const QSet<QString> images{"png", "jpg", "jpeg", "gif", "webp", "ico", "svg", "bmp", "tiff", "heic"};
    return images.contains(extensionOf(path));
}

bool canPreviewFile(const QString &path)
{
    static const QSet<QString> never{
        "png", "jpg",   "jpeg", "gif",  "bmp",    "tiff", "heic",  "webp",  "ico",   "mp4", "mov",
        "avi", "mkv",   "mp3",  "wav",  "aac",    "flac", "zip",   "tar",   "gz",    "rar", "7z",
        "dmg", "iso",   "pdf",  "doc",  "docx",   "xls",  "xlsx",  "ppt",   "pptx",  "pen", "sketch",
        "fig", "xd",    "dylib", "so",  "a",      "o",    "class", "jar",   "exe",   "dll", "sqlite",
        "db",  "realm", "ttf",  "otf",  "woff",   "woff2", "ds_store", "localized"};
    if (never.contains(extensionOf(path)))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxTextBytes)
        return false;
    // Only the head is sniffed. A file that turns invalid further on passes here and then fails in
    // `load`'s decode.
    const QByteArray head = file.read(512);
    // Valid UTF-8 can still contain NUL. That byte marks binary content that the extension list
    // missed.
    return isUtf8Prefix(head) && !head.contains('\0');
}

Loaded load(const QString &path)
{
    Loaded loaded;
    loaded.path = path;
    // Taken before the read; `save` compares against it to notice changes made on disk.
    loaded.stamp = StateFile::stampOf(path);
    QFile file(path);
    const bool image = isImageFile(path);
    const QString failed = image ? QStringLiteral("Failed to load image: ") : QStringLiteral("Failed to load file: ");
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.error = failed + file.errorString();
        return loaded;
    }
    // Checked before `readAll`, so an oversized file is never read into memory.
    if (file.size() > (image ? kMaxImageBytes : kMaxTextBytes)) {
        loaded.error = failed + QStringLiteral("The file is too large to show.");
        return loaded;
    }
    const QByteArray bytes = file.readAll();
    if (image) {
        loaded.imageBytes = bytes;
        return loaded;
    }
    // A byte-order mark stays in the text, so that a save writes it back.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    loaded.text = decoder.decode(bytes);
    if (decoder.hasError()) {
        // On failure only the error remains, not partially decoded text.
        loaded.text.clear();
        loaded.error = failed + QStringLiteral("The file is not valid UTF-8 text.");
    }
    return loaded;
}

} // namespace corvane::FileLoading

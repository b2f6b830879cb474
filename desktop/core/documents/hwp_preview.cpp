#include "documents/hwp_preview.h"

#include "documents/compound_file.h"
#include "documents/hwp_text.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace quorvia {

namespace {

constexpr uint32_t endOfChain = 0xFFFFFFFEu;

uint32_t le32(const QByteArray& b, qsizetype at) {
    const auto* u = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
}

// A compound file read as far as it goes: where the regular reader refuses a file cut short,
// this one follows each chain up to the first sector that is missing (or seen before) and
// keeps what came before it.
class CutCompoundFile {
public:
    explicit CutCompoundFile(const QByteArray& bytes) : bytes_(bytes) {
        const int shift = static_cast<unsigned char>(bytes_[0x1E]);
        if (shift != 9 && shift != 12) {
            return;
        }
        sectorSize_ = qsizetype{1} << shift;
        // The header's own list of table sectors: enough for the files a preview is looked for in.
        const uint32_t fatSectors = std::min<uint32_t>(le32(bytes_, 0x2C), 109);
        for (uint32_t i = 0; i < fatSectors; ++i) {
            const QByteArray block = sector(le32(bytes_, 0x4C + i * 4));
            for (qsizetype k = 0; k + 4 <= block.size(); k += 4) {
                fat_.push_back(le32(block, k));
            }
        }
        directory_ = follow(le32(bytes_, 0x30), fat_, [this](uint32_t s) { return sector(s); });
        const QByteArray miniFatBytes = follow(le32(bytes_, 0x3C), fat_, [this](uint32_t s) { return sector(s); });
        for (qsizetype k = 0; k + 4 <= miniFatBytes.size(); k += 4) {
            miniFat_.push_back(le32(miniFatBytes, k));
        }
        miniCutoff_ = le32(bytes_, 0x38);
    }

    // The bytes of the first stream of this name that are still there.
    QByteArray stream(const QString& name) {
        for (qsizetype at = 0; at + 128 <= directory_.size(); at += 128) {
            const qsizetype units = std::clamp<qsizetype>(
                (static_cast<unsigned char>(directory_[at + 0x40]) | (static_cast<unsigned char>(directory_[at + 0x41]) << 8)) / 2 - 1,
                0, 31);
            const QString entry = QString::fromUtf16(reinterpret_cast<const char16_t*>(directory_.constData() + at), units);
            if (directory_[at + 0x42] != 2 || entry != name) {
                continue;
            }
            const uint32_t start = le32(directory_, at + 0x74);
            const uint32_t size = le32(directory_, at + 0x78);
            QByteArray out;
            if (size < miniCutoff_) {
                if (miniStream_.isNull()) {
                    miniStream_ = follow(le32(directory_, 0x74), fat_, [this](uint32_t s) { return sector(s); },
                                         le32(directory_, 0x78));
                }
                out = follow(start, miniFat_, [this](uint32_t s) { return miniStream_.mid(qsizetype{s} * 64, 64); },
                             size, true);
            } else {
                out = follow(start, fat_, [this](uint32_t s) { return sector(s); }, size);
            }
            return out.left(size);
        }
        return {};
    }

private:
    QByteArray sector(uint32_t index) const {
        const qint64 at = (static_cast<qint64>(index) + 1) * sectorSize_;
        return at + sectorSize_ <= bytes_.size() ? bytes_.mid(at, sectorSize_) : QByteArray();
    }

    // Follows a chain up to `limit` bytes. Past the part of the table still there (the small
    // streams' table is often written last), the sectors are taken to follow one another, as
    // a file written whole lays them out.
    template <typename Read>
    QByteArray follow(uint32_t start, const std::vector<uint32_t>& table, Read read,
                      qsizetype limit = std::numeric_limits<qsizetype>::max(), bool inOrderPastTable = false) const {
        QByteArray out;
        std::vector<bool> seen(table.size(), false);
        for (uint32_t at = start; at != endOfChain && out.size() < limit;) {
            const QByteArray block = read(at);
            if (block.isEmpty()) {
                break;
            }
            out.append(block);
            if (at >= table.size()) {
                if (!inOrderPastTable || at == std::numeric_limits<uint32_t>::max()) {
                    break;
                }
                ++at;
                continue;
            }
            if (seen[at]) {
                break;
            }
            seen[at] = true;
            at = table[at];
        }
        return out;
    }

    const QByteArray& bytes_;
    qsizetype sectorSize_ = 512;
    uint32_t miniCutoff_ = 4096;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    QByteArray directory_;
    QByteArray miniStream_;
};

} // namespace

std::optional<QString> hwpPreviewText(const QByteArray& file) {
    if (!CompoundFile::looksLike(file)) {
        return std::nullopt;
    }
    const QByteArray raw = CutCompoundFile(file).stream(QStringLiteral("PrvText"));
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
    // Where the text ends before its stream does, zeros follow.
    const qsizetype end = text.indexOf(QChar(u'\0'));
    if (end >= 0) {
        text.truncate(end);
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (text.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return text;
}

DocumentText hwpTextOrPreview(const QByteArray& file) {
    try {
        return hwpText(file);
    } catch (const UnreadableDocument& e) {
        if (QString::fromUtf8(e.what()) == QString::fromUtf8(encryptedDocument().what())) {
            throw;
        }
        std::optional<QString> preview = hwpPreviewText(file);
        if (!preview) {
            throw;
        }
        TextSink sink;
        sink.append(*preview);
        sink.endLine();
        DocumentText out = sink.take();
        out.partial = true;
        return out;
    }
}

} // namespace quorvia

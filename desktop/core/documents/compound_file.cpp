#include "documents/compound_file.h"

#include "documents/document_text.h"

#include <algorithm>
#include <cstring>

namespace quorvia {

namespace {

constexpr uint32_t freeSector = 0xFFFFFFFFu;
constexpr uint32_t endOfChain = 0xFFFFFFFEu;
constexpr uint32_t noEntry = 0xFFFFFFFFu;
constexpr unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

uint32_t readU32(const QByteArray& bytes, qsizetype at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return v;
}

} // namespace

bool CompoundFile::looksLike(const QByteArray& bytes) {
    return bytes.size() >= 512 && std::memcmp(bytes.constData(), signature, sizeof signature) == 0;
}

uint32_t CompoundFile::u32(qsizetype at) const { return readU32(bytes_, at); }

QByteArray CompoundFile::sector(uint32_t index) const {
    const qint64 at = (static_cast<qint64>(index) + 1) * sectorSize_;
    if (at + sectorSize_ > bytes_.size()) {
        // The last sector of a file may be cut short; beyond the end is damage.
        if (at < bytes_.size()) {
            return bytes_.mid(at).leftJustified(sectorSize_, '\0');
        }
        throw damagedDocument(QStringLiteral("파일이 중간에 끊겼습니다"));
    }
    return QByteArray::fromRawData(bytes_.constData() + at, sectorSize_);
}

std::vector<uint32_t> CompoundFile::chain(uint32_t start, const std::vector<uint32_t>& table) const {
    std::vector<uint32_t> out;
    std::vector<bool> seen(table.size(), false);
    for (uint32_t at = start; at != endOfChain;) {
        if (at >= table.size()) {
            throw damagedDocument(QStringLiteral("섹터 연결이 파일 밖을 가리킵니다"));
        }
        if (seen[at]) {
            throw damagedDocument(QStringLiteral("섹터 연결이 순환합니다"));
        }
        seen[at] = true;
        out.push_back(at);
        at = table[at];
    }
    return out;
}

QByteArray CompoundFile::readChain(uint32_t start, const std::vector<uint32_t>& table, qsizetype unit,
                                   const QByteArray& source, qsizetype sourceBase, uint64_t size) const {
    if (size == 0) {
        return {};
    }
    const std::vector<uint32_t> sectors = chain(start, table);
    if (static_cast<uint64_t>(sectors.size()) * static_cast<uint64_t>(unit) < size) {
        throw damagedDocument(QStringLiteral("스트림이 선언된 크기보다 짧습니다"));
    }
    QByteArray out;
    out.reserve(static_cast<qsizetype>(size));
    for (const uint32_t s : sectors) {
        if (out.size() >= static_cast<qsizetype>(size)) {
            break;
        }
        if (source.isNull()) {
            out.append(sector(s));
        } else {
            const qint64 at = sourceBase + static_cast<qint64>(s) * unit;
            if (at + unit > source.size()) {
                throw damagedDocument(QStringLiteral("작은 스트림이 범위를 벗어납니다"));
            }
            out.append(source.constData() + at, unit);
        }
    }
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

// The header's sizes, and where the allocation table, the directory and the mini table start.
CompoundFile::Header CompoundFile::readHeader() {
    if (!looksLike(bytes_)) {
        throw damagedDocument(QStringLiteral("복합 파일 형식이 아닙니다"));
    }
    const uint16_t shift = static_cast<unsigned char>(bytes_[0x1E]) | (static_cast<unsigned char>(bytes_[0x1F]) << 8);
    const uint16_t miniShift =
        static_cast<unsigned char>(bytes_[0x20]) | (static_cast<unsigned char>(bytes_[0x21]) << 8);
    if ((shift != 9 && shift != 12) || miniShift != 6) {
        throw damagedDocument(QStringLiteral("섹터 크기가 잘못되었습니다"));
    }
    sectorSize_ = qsizetype{1} << shift;
    miniSectorSize_ = qsizetype{1} << miniShift;
    miniCutoff_ = u32(0x38);
    Header header{u32(0x2C), u32(0x30), u32(0x3C), u32(0x44),
                  static_cast<uint64_t>(bytes_.size()) / static_cast<uint64_t>(sectorSize_) + 1};
    if (header.fatSectors > header.sectorsInFile) {
        throw damagedDocument(QStringLiteral("섹터 표의 크기가 파일보다 큽니다"));
    }
    return header;
}

// The sectors of the allocation table: 109 in the header, the rest in a chain of their own.
void CompoundFile::readAllocationTable(const Header& header) {
    std::vector<uint32_t> fatSectorList;
    for (int i = 0; i < 109 && fatSectorList.size() < header.fatSectors; ++i) {
        fatSectorList.push_back(u32(0x4C + i * 4));
    }
    std::vector<bool> difatSeen(header.sectorsInFile, false);
    const qsizetype perSector = sectorSize_ / 4;
    uint32_t nextDifat = header.firstDifat;
    while (fatSectorList.size() < header.fatSectors && nextDifat != endOfChain && nextDifat != freeSector) {
        if (nextDifat >= header.sectorsInFile || difatSeen[nextDifat]) {
            throw damagedDocument(QStringLiteral("섹터 표의 연결이 잘못되었습니다"));
        }
        difatSeen[nextDifat] = true;
        const QByteArray s = sector(nextDifat);
        for (qsizetype i = 0; i < perSector - 1 && fatSectorList.size() < header.fatSectors; ++i) {
            fatSectorList.push_back(readU32(s, i * 4));
        }
        nextDifat = readU32(s, (perSector - 1) * 4);
    }
    if (fatSectorList.size() < header.fatSectors) {
        throw damagedDocument(QStringLiteral("섹터 표가 끝까지 없습니다"));
    }
    fat_.reserve(fatSectorList.size() * perSector);
    for (const uint32_t s : fatSectorList) {
        const QByteArray block = sector(s);
        for (qsizetype i = 0; i < perSector; ++i) {
            fat_.push_back(readU32(block, i * 4));
        }
    }
}

// The directory: 128-byte entries, the root's first.
void CompoundFile::readDirectory(uint32_t first) {
    const QByteArray directory =
        readChain(first, fat_, sectorSize_, {}, 0, static_cast<uint64_t>(chain(first, fat_).size()) * sectorSize_);
    for (qsizetype at = 0; at + 128 <= directory.size(); at += 128) {
        Entry e;
        const uint16_t nameBytes = static_cast<unsigned char>(directory[at + 0x40]) |
                                   (static_cast<unsigned char>(directory[at + 0x41]) << 8);
        const qsizetype units = std::clamp<qsizetype>(nameBytes / 2 - 1, 0, 31);
        e.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(directory.constData() + at), units);
        e.type = static_cast<unsigned char>(directory[at + 0x42]);
        e.left = readU32(directory, at + 0x44);
        e.right = readU32(directory, at + 0x48);
        e.child = readU32(directory, at + 0x4C);
        e.start = readU32(directory, at + 0x74);
        e.size = readU32(directory, at + 0x78);
        if (sectorSize_ == 4096) {
            e.size |= static_cast<uint64_t>(readU32(directory, at + 0x7C)) << 32;
        }
        entries_.push_back(std::move(e));
    }
    if (entries_.empty() || entries_[0].type != 5) {
        throw damagedDocument(QStringLiteral("루트 항목이 없습니다"));
    }
}

// The mini stream lives in the root entry's chain; its table in a chain of its own.
void CompoundFile::readMiniStream(uint32_t firstMiniFat) {
    if (firstMiniFat != endOfChain && firstMiniFat != freeSector) {
        const qsizetype perSector = sectorSize_ / 4;
        for (const uint32_t s : chain(firstMiniFat, fat_)) {
            const QByteArray block = sector(s);
            for (qsizetype i = 0; i < perSector; ++i) {
                miniFat_.push_back(readU32(block, i * 4));
            }
        }
    }
    const Entry& root = entries_[0];
    if (root.size > 0) {
        if (root.size > static_cast<uint64_t>(bytes_.size())) {
            throw damagedDocument(QStringLiteral("작은 스트림이 파일보다 큽니다"));
        }
        miniStream_ = readChain(root.start, fat_, sectorSize_, {}, 0, root.size);
    }
}

CompoundFile::CompoundFile(QByteArray bytes) : bytes_(std::move(bytes)) {
    const Header header = readHeader();
    readAllocationTable(header);
    readDirectory(header.firstDirectory);
    readMiniStream(header.firstMiniFat);
    std::vector<bool> seen(entries_.size(), false);
    seen[0] = true;
    collect(entries_[0].child, QString(), seen, 0);
}

// The children of a storage form a tree by their left and right links; each entry is visited once.
void CompoundFile::collect(uint32_t first, const QString& prefix, std::vector<bool>& seen, int depth) {
    if (depth > 64) {
        throw damagedDocument(QStringLiteral("디렉터리가 너무 깊습니다"));
    }
    // An explicit stack for the siblings: a long chain of them must not exhaust the call stack.
    std::vector<uint32_t> pending{first};
    while (!pending.empty()) {
        const uint32_t at = pending.back();
        pending.pop_back();
        if (at == noEntry) {
            continue;
        }
        if (at >= entries_.size() || seen[at]) {
            throw damagedDocument(QStringLiteral("디렉터리 연결이 잘못되었습니다"));
        }
        seen[at] = true;
        const Entry& e = entries_[at];
        const QString path = prefix.isEmpty() ? e.name : prefix + u'/' + e.name;
        if (e.type == 2) {
            streams_.emplace_back(path, at);
        } else if (e.type == 1) {
            collect(e.child, path, seen, depth + 1);
        }
        pending.push_back(e.right);
        pending.push_back(e.left);
    }
}

QStringList CompoundFile::streams() const {
    QStringList out;
    for (const auto& s : streams_) {
        out << s.first;
    }
    return out;
}

bool CompoundFile::has(const QString& path) const {
    for (const auto& s : streams_) {
        if (s.first.compare(path, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QByteArray CompoundFile::stream(const QString& path) const {
    for (const auto& [name, index] : streams_) {
        if (name.compare(path, Qt::CaseInsensitive) != 0) {
            continue;
        }
        const Entry& e = entries_[index];
        if (e.size < miniCutoff_) {
            if (e.size > static_cast<uint64_t>(miniStream_.size())) {
                throw damagedDocument(QStringLiteral("스트림이 선언된 크기보다 짧습니다"));
            }
            return readChain(e.start, miniFat_, miniSectorSize_, miniStream_, 0, e.size);
        }
        if (e.size > static_cast<uint64_t>(bytes_.size())) {
            throw damagedDocument(QStringLiteral("스트림이 파일보다 큽니다"));
        }
        return readChain(e.start, fat_, sectorSize_, {}, 0, e.size);
    }
    throw damagedDocument(QStringLiteral("%1 스트림이 없습니다").arg(path));
}

} // namespace quorvia

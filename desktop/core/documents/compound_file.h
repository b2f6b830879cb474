#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvia {

// A compound file (the container of HWP 5 and Word 97 documents) held in memory. Every chain
// of sectors and every link of the directory is followed at most once, so a file whose links
// loop or point outside it is refused ("손상된 문서입니다: …") instead of read forever.
class CompoundFile {
public:
    // Raises `UnreadableDocument` when the header or the directory is broken.
    explicit CompoundFile(QByteArray bytes);

    static bool looksLike(const QByteArray& bytes);

    // The streams by path, "/" between storages ("BodyText/Section0"), in directory order.
    QStringList streams() const;
    bool has(const QString& path) const;
    // The stream's bytes; raises `UnreadableDocument` when it is missing or its chain is broken.
    QByteArray stream(const QString& path) const;

private:
    struct Entry {
        QString name;
        int type = 0;
        uint32_t left = 0, right = 0, child = 0;
        uint32_t start = 0;
        uint64_t size = 0;
    };

    struct Header {
        uint32_t fatSectors;
        uint32_t firstDirectory;
        uint32_t firstMiniFat;
        uint32_t firstDifat;
        uint64_t sectorsInFile;
    };

    Header readHeader();
    void readAllocationTable(const Header& header);
    void readDirectory(uint32_t first);
    void readMiniStream(uint32_t firstMiniFat);
    uint32_t u32(qsizetype at) const;
    QByteArray sector(uint32_t index) const;
    std::vector<uint32_t> chain(uint32_t start, const std::vector<uint32_t>& table) const;
    QByteArray readChain(uint32_t start, const std::vector<uint32_t>& table, qsizetype unit,
                         const QByteArray& source, qsizetype sourceBase, uint64_t size) const;
    void collect(uint32_t first, const QString& prefix, std::vector<bool>& seen, int depth);

    QByteArray bytes_;
    qsizetype sectorSize_ = 512;
    qsizetype miniSectorSize_ = 64;
    uint32_t miniCutoff_ = 4096;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<Entry> entries_;
    QByteArray miniStream_;
    std::vector<std::pair<QString, uint32_t>> streams_; // path, entry
};

} // namespace quorvia

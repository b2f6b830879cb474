#include "documents/hwp_text.h"

#include "documents/compound_file.h"
#include "platform/aes.h"

#include <zlib.h>

#include <algorithm>
#include <map>

namespace quorvia {

namespace {

constexpr uint32_t paraTextTag = 67; // HWPTAG_BEGIN + 51
constexpr uint32_t distributeDocDataTag = 28; // HWPTAG_BEGIN + 12
constexpr qsizetype distributeDocDataSize = 256;
// A body section holds text and formatting; far beyond this it is a bomb, not a document.
constexpr qsizetype maxSection = 256 * 1024 * 1024;

uint32_t le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
}

// Control characters below 32 come in three classes: a character control is one code unit; an
// inline or extended control carries its parameters in the seven units after it.
enum class Control { Char, Wide };

Control controlClass(char16_t c) {
    switch (c) {
    case 0:
    case 10:
    case 13:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
        return Control::Char;
    default:
        return Control::Wide;
    }
}

void paragraphText(const char* data, qsizetype size, TextSink& sink) {
    const qsizetype units = size / 2;
    QString run;
    auto flush = [&] {
        sink.append(run);
        run.clear();
    };
    for (qsizetype i = 0; i < units && !sink.full();) {
        const auto c = static_cast<char16_t>(static_cast<unsigned char>(data[2 * i]) |
                                             (static_cast<unsigned char>(data[2 * i + 1]) << 8));
        if (c >= 32) {
            run.append(QChar(c));
            ++i;
            continue;
        }
        if (controlClass(c) == Control::Char) {
            if (c == 13) {
                flush();
                sink.endLine();
            } else if (c == 10) {
                run.append(u'\n');
            } else if (c == 24) {
                run.append(u'-');
            } else if (c == 30 || c == 31) {
                run.append(u' ');
            }
            ++i;
        } else {
            if (c == 9) {
                run.append(u'\t');
            }
            i += 8;
        }
    }
    flush();
    sink.endLine();
}

// The sequence of MSVC's rand() from a seed: a distribution record is scrambled with it.
class MsvcRand {
public:
    explicit MsvcRand(uint32_t seed) : state_(seed) {}
    uint32_t operator()() {
        state_ = state_ * 214013u + 2531011u;
        return (state_ >> 16) & 0x7FFF;
    }

private:
    uint32_t state_;
};

// The AES key of a distribution record's 256 bytes. The seed is the first four; each pair of
// values of the sequence gives a byte and how many of the next bytes (1 to 16) it is XORed into.
// The unscrambled record holds the SHA-1 of the author's password at a place the seed gives; its
// first 16 bytes are the key.
QByteArray distributionKey(const char* record) {
    const uint32_t seed = le32(record);
    MsvcRand rand(seed);
    QByteArray plain(record, distributeDocDataSize);
    for (qsizetype at = 0; at < distributeDocDataSize;) {
        const auto value = static_cast<char>(rand() & 0xFF);
        for (uint32_t run = (rand() & 0xF) + 1; run > 0 && at < distributeDocDataSize; --run, ++at) {
            plain[at] = static_cast<char>(plain[at] ^ value);
        }
    }
    return plain.mid(4 + (seed & 0xF), 16);
}

} // namespace

QByteArray inflateRaw(const QByteArray& compressed, qsizetype limit) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        throw damagedDocument(QStringLiteral("압축을 풀 수 없습니다"));
    }
    QByteArray out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    z.avail_in = static_cast<uInt>(compressed.size());
    char buffer[65536];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&z);
            // A stream cut short still gave what came before the cut.
            if (status == Z_BUF_ERROR && !out.isEmpty()) {
                return out;
            }
            throw damagedDocument(QStringLiteral("압축된 본문이 손상되었습니다"));
        }
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - z.avail_out));
        if (out.size() > limit) {
            inflateEnd(&z);
            throw damagedDocument(QStringLiteral("압축을 푼 본문이 너무 큽니다"));
        }
        if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            break; // input ended without the stream's end
        }
    }
    inflateEnd(&z);
    return out;
}

void hwpSectionText(const QByteArray& records, TextSink& sink) {
    const char* data = records.constData();
    const qsizetype n = records.size();
    qsizetype at = 0;
    while (at + 4 <= n && !sink.full()) {
        const uint32_t header = le32(data + at);
        at += 4;
        const uint32_t tag = header & 0x3FF;
        qsizetype size = header >> 20;
        if (size == 0xFFF) {
            if (at + 4 > n) {
                break;
            }
            size = le32(data + at);
            at += 4;
        }
        if (size > n - at) {
            throw damagedDocument(QStringLiteral("본문 레코드가 중간에 끊겼습니다"));
        }
        if (tag == paraTextTag) {
            paragraphText(data + at, size, sink);
        }
        at += size;
    }
}

QByteArray distributedSectionRecords(const QByteArray& stream, bool compressed) {
    if (stream.size() < 4) {
        throw damagedDocument(QStringLiteral("배포용 문서의 본문 구역이 비어 있습니다"));
    }
    const uint32_t header = le32(stream.constData());
    if ((header & 0x3FF) != distributeDocDataTag || (header >> 20) != distributeDocDataSize) {
        throw damagedDocument(QStringLiteral("배포용 문서의 본문 구역에 열쇠가 없습니다"));
    }
    if (stream.size() < 4 + distributeDocDataSize) {
        throw damagedDocument(QStringLiteral("배포용 문서의 열쇠가 중간에 끊겼습니다"));
    }
    const QByteArray key = distributionKey(stream.constData() + 4);
    // A stream cut inside a block keeps the blocks before the cut.
    const QByteArray body = platform::decryptAes128Ecb(key, QByteArrayView(stream).sliced(4 + distributeDocDataSize));
    return compressed ? inflateRaw(body, maxSection) : body;
}

DocumentText hwpText(const QByteArray& file) {
    if (file.startsWith("HWP Document File V")) {
        throw damagedDocument(QStringLiteral("한글 97 이전 형식(HWP 3)은 읽지 못합니다"));
    }
    const CompoundFile container(file);
    const QByteArray header = container.stream(QStringLiteral("FileHeader"));
    if (header.size() < 40 || !header.startsWith("HWP Document File")) {
        throw damagedDocument(QStringLiteral("HWP 파일 머리가 없습니다"));
    }
    const uint32_t flags = le32(header.constData() + 36);
    const bool compressed = flags & 0x1;
    if (flags & 0x2) {
        throw encryptedDocument();
    }
    // A distribution document keeps its body encrypted in ViewText, with the key beside it.
    const bool distribution = flags & 0x4;
    const QString prefix = distribution ? QStringLiteral("ViewText/Section") : QStringLiteral("BodyText/Section");
    std::map<int, QString> sections;
    for (const QString& path : container.streams()) {
        if (path.startsWith(prefix, Qt::CaseInsensitive)) {
            bool ok = false;
            const int number = path.mid(prefix.size()).toInt(&ok);
            if (ok) {
                sections.emplace(number, path);
            }
        }
    }
    if (sections.empty()) {
        throw damagedDocument(QStringLiteral("본문 구역이 없습니다"));
    }
    TextSink sink;
    for (const auto& [number, path] : sections) {
        const QByteArray raw = container.stream(path);
        if (distribution) {
            hwpSectionText(distributedSectionRecords(raw, compressed), sink);
        } else {
            hwpSectionText(compressed ? inflateRaw(raw, maxSection) : raw, sink);
        }
        if (sink.full()) {
            break;
        }
    }
    return sink.take();
}

} // namespace quorvia

#include "documents/xls_text.h"

#include "documents/compound_file.h"

#include <cstring>
#include <optional>
#include <vector>

namespace quorvia {

namespace {

constexpr uint16_t bofRecord = 0x0809;
constexpr uint16_t eofRecord = 0x000A;
constexpr uint16_t filePassRecord = 0x002F;
constexpr uint16_t boundSheetRecord = 0x0085;
constexpr uint16_t sstRecord = 0x00FC;
constexpr uint16_t continueRecord = 0x003C;
constexpr uint16_t labelSstRecord = 0x00FD;
constexpr uint16_t labelRecord = 0x0204;
constexpr uint16_t numberRecord = 0x0203;
constexpr uint16_t rkRecord = 0x027E;
constexpr uint16_t mulRkRecord = 0x00BD;
constexpr uint16_t formulaRecord = 0x0006;
constexpr uint16_t stringRecord = 0x0207;

uint16_t le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return u[0] | (u[1] << 8);
}

uint32_t le32(const char* p) { return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16); }

struct Record {
    uint16_t type = 0;
    QByteArrayView data;
    qsizetype next = 0; // where the record after it starts
};

// The record at `at`, or nothing at the end; one that runs past the stream is damage.
std::optional<Record> recordAt(const QByteArray& stream, qsizetype at) {
    if (at + 4 > stream.size()) {
        return std::nullopt;
    }
    const uint16_t length = le16(stream.constData() + at + 2);
    if (length > stream.size() - at - 4) {
        throw damagedDocument(QStringLiteral("통합 문서의 레코드가 중간에 끊겼습니다"));
    }
    return Record{le16(stream.constData() + at), QByteArrayView(stream.constData() + at + 4, length),
                  at + 4 + length};
}

// Reads a record and its CONTINUE records as one run of bytes, where a string's characters take
// a fresh option byte (8 or 16 bits each) at the start of each continuation.
class ContinuedReader {
public:
    explicit ContinuedReader(std::vector<QByteArrayView> parts) : parts_(std::move(parts)) {}

    bool atEnd() {
        while (part_ < parts_.size() && at_ >= parts_[part_].size()) {
            ++part_;
            at_ = 0;
        }
        return part_ >= parts_.size();
    }

    bool bytes(char* out, qsizetype n) {
        while (n > 0) {
            if (atEnd()) {
                return false;
            }
            const qsizetype take = std::min(n, parts_[part_].size() - at_);
            if (out != nullptr) {
                std::memcpy(out, parts_[part_].data() + at_, static_cast<size_t>(take));
                out += take;
            }
            at_ += take;
            n -= take;
        }
        return true;
    }

    bool skip(qsizetype n) { return bytes(nullptr, n); }

    std::optional<uint32_t> u8() {
        char c = 0;
        return bytes(&c, 1) ? std::optional<uint32_t>(static_cast<unsigned char>(c)) : std::nullopt;
    }
    std::optional<uint32_t> u16() {
        char b[2];
        return bytes(b, 2) ? std::optional<uint32_t>(le16(b)) : std::nullopt;
    }
    std::optional<uint32_t> u32() {
        char b[4];
        return bytes(b, 4) ? std::optional<uint32_t>(le32(b)) : std::nullopt;
    }

    // `count` characters, 16 bits each when `wide`; a continuation restates the width.
    std::optional<QString> characters(qsizetype count, bool wide) {
        QString out;
        while (count > 0) {
            if (at_ >= parts_[part_].size()) {
                // The characters go on in the next part, after an option byte of their own.
                ++part_;
                at_ = 0;
                if (part_ >= parts_.size() || parts_[part_].isEmpty()) {
                    return std::nullopt;
                }
                wide = parts_[part_][0] & 0x01;
                at_ = 1;
                continue;
            }
            const qsizetype unit = wide ? 2 : 1;
            const qsizetype here = std::min(count, (parts_[part_].size() - at_) / unit);
            if (here == 0) {
                return std::nullopt; // half a character before the break
            }
            const char* p = parts_[part_].data() + at_;
            for (qsizetype i = 0; i < here; ++i) {
                out.append(QChar(wide ? le16(p + 2 * i) : static_cast<unsigned char>(p[i])));
            }
            at_ += here * unit;
            count -= here;
        }
        return out;
    }

    // An XLUnicodeString: its length in 8 or 16 bits, the option byte, rich-text runs and the
    // phonetic block (both skipped), the characters.
    std::optional<QString> string(bool shortLength) {
        const auto length = shortLength ? u8() : u16();
        const auto options = u8();
        if (!length || !options) {
            return std::nullopt;
        }
        std::optional<uint32_t> runs = 0, phonetic = 0;
        if (*options & 0x08) {
            runs = u16();
        }
        if (*options & 0x04) {
            phonetic = u32();
        }
        if (!runs || !phonetic) {
            return std::nullopt;
        }
        auto text = characters(*length, *options & 0x01);
        if (!text || !skip(static_cast<qsizetype>(*runs) * 4) || !skip(*phonetic)) {
            return std::nullopt;
        }
        return text;
    }

private:
    std::vector<QByteArrayView> parts_;
    size_t part_ = 0;
    qsizetype at_ = 0;
};

// The record at `at` and the CONTINUE records after it.
std::vector<QByteArrayView> withContinues(const QByteArray& stream, const Record& first) {
    std::vector<QByteArrayView> parts{first.data};
    for (qsizetype at = first.next;;) {
        const auto r = recordAt(stream, at);
        if (!r || r->type != continueRecord) {
            break;
        }
        parts.push_back(r->data);
        at = r->next;
    }
    return parts;
}

QString number(double value) { return QString::number(value, 'g', 15); }

double rkValue(uint32_t rk) {
    double value = 0;
    if (rk & 0x02) {
        value = static_cast<int32_t>(rk) >> 2;
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

// Cells come row by row: a new row ends the line, cells of one row are apart by a tab.
class SheetLines {
public:
    explicit SheetLines(TextSink& sink) : sink_(sink) {}

    void cell(uint16_t row, const QString& text) {
        if (text.isEmpty()) {
            return;
        }
        if (started_ && row != row_) {
            sink_.endLine();
        } else if (started_) {
            sink_.append(u'\t');
        }
        started_ = true;
        row_ = row;
        sink_.append(text);
    }

private:
    TextSink& sink_;
    bool started_ = false;
    uint16_t row_ = 0;
};

std::vector<QString> sharedStrings(const QByteArray& stream, const Record& sst) {
    ContinuedReader reader(withContinues(stream, sst));
    std::vector<QString> strings;
    if (!reader.skip(4)) {
        return strings;
    }
    const auto unique = reader.u32();
    // Each string takes at least three bytes: the count says nothing beyond what is there.
    for (uint32_t i = 0; unique && i < *unique && !reader.atEnd(); ++i) {
        auto s = reader.string(false);
        if (!s) {
            break;
        }
        strings.push_back(std::move(*s));
    }
    return strings;
}

// Returns where the sheet ends.
qsizetype sheetText(const QByteArray& stream, qsizetype at, const std::vector<QString>& strings, TextSink& sink) {
    SheetLines lines(sink);
    bool stringResultPending = false;
    uint16_t pendingRow = 0;
    int depth = 0; // charts and other substreams nested in a sheet have their own BOF and EOF
    while (!sink.full()) {
        const auto r = recordAt(stream, at);
        if (!r) {
            break;
        }
        at = r->next;
        const char* d = r->data.data();
        const qsizetype n = r->data.size();
        if (r->type == bofRecord) {
            ++depth;
            continue;
        }
        if (r->type == eofRecord) {
            if (--depth <= 0) {
                break;
            }
            continue;
        }
        if (depth > 1 || n < 6) {
            continue;
        }
        const uint16_t row = le16(d);
        switch (r->type) {
        case labelSstRecord:
            if (n >= 10) {
                const uint32_t index = le32(d + 6);
                if (index < strings.size()) {
                    lines.cell(row, strings[index]);
                }
            }
            break;
        case labelRecord: {
            ContinuedReader reader({r->data.sliced(6)});
            if (const auto s = reader.string(false)) {
                lines.cell(row, *s);
            }
            break;
        }
        case numberRecord:
            if (n >= 14) {
                double value = 0;
                std::memcpy(&value, d + 6, sizeof value);
                lines.cell(row, number(value));
            }
            break;
        case rkRecord:
            if (n >= 10) {
                lines.cell(row, number(rkValue(le32(d + 6))));
            }
            break;
        case mulRkRecord:
            for (qsizetype k = 4; k + 6 <= n - 2; k += 6) {
                lines.cell(row, number(rkValue(le32(d + k + 2))));
            }
            break;
        case formulaRecord:
            // The value last computed: a number, or a string in the STRING record that follows.
            if (n >= 14) {
                if (le16(d + 12) == 0xFFFF) {
                    stringResultPending = d[6] == 0;
                    pendingRow = row;
                } else {
                    double value = 0;
                    std::memcpy(&value, d + 6, sizeof value);
                    lines.cell(row, number(value));
                }
            }
            break;
        case stringRecord:
            if (stringResultPending) {
                ContinuedReader reader(withContinues(stream, *r));
                if (const auto s = reader.string(false)) {
                    lines.cell(pendingRow, *s);
                }
                stringResultPending = false;
            }
            break;
        default:
            break;
        }
    }
    sink.endLine();
    return at;
}

} // namespace

void workbookText(const QByteArray& stream, TextSink& sink) {
    const auto first = recordAt(stream, 0);
    if (!first || first->type != bofRecord || first->data.size() < 4 || le16(first->data.data()) != 0x0600) {
        throw damagedDocument(QStringLiteral("Excel 97 이후의 통합 문서가 아닙니다"));
    }
    struct Sheet {
        QString name;
        uint32_t at = 0;
    };
    std::vector<Sheet> sheets;
    std::vector<QString> strings;
    // The workbook's globals come first, up to their EOF: the sheets' names and places, the strings.
    for (qsizetype at = first->next;;) {
        const auto r = recordAt(stream, at);
        if (!r || r->type == eofRecord) {
            break;
        }
        at = r->next;
        if (r->type == filePassRecord) {
            throw encryptedDocument();
        }
        if (r->type == boundSheetRecord && r->data.size() >= 8) {
            ContinuedReader reader({r->data.sliced(6)});
            // Worksheets only: charts, macros and dialogs hold no cells of text.
            if (r->data[5] == 0) {
                sheets.push_back({reader.string(true).value_or(QString()), le32(r->data.data())});
            }
        } else if (r->type == sstRecord) {
            strings = sharedStrings(stream, *r);
        }
    }
    // Each sheet lies past the one before: a place that goes back would read a sheet twice.
    qsizetype after = 0;
    for (const Sheet& sheet : sheets) {
        if (sink.full()) {
            break;
        }
        if (sheet.at < after || sheet.at >= stream.size()) {
            continue;
        }
        const auto bof = recordAt(stream, sheet.at);
        if (!bof || bof->type != bofRecord) {
            continue;
        }
        if (!sheet.name.isEmpty()) {
            sink.append(sheet.name);
            sink.endLine();
        }
        after = sheetText(stream, sheet.at, strings, sink);
    }
}

DocumentText xlsText(const QByteArray& file) {
    const CompoundFile container(file);
    if (container.has(QStringLiteral("EncryptionInfo"))) {
        throw encryptedDocument();
    }
    if (!container.has(QStringLiteral("Workbook"))) {
        if (container.has(QStringLiteral("Book"))) {
            throw damagedDocument(QStringLiteral("Excel 5.0/95 통합 문서는 읽지 못합니다"));
        }
        throw damagedDocument(QStringLiteral("Workbook 스트림이 없습니다"));
    }
    TextSink sink;
    workbookText(container.stream(QStringLiteral("Workbook")), sink);
    return sink.take();
}

} // namespace quorvia

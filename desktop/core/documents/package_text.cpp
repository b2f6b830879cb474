#include "documents/package_text.h"

#include "documents/compound_file.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <zip.h>

#include <map>
#include <memory>

namespace quorvia {

namespace {

// A body part is markup around text; past this size an entry is a bomb, not a document.
constexpr qint64 maxPart = 256 * 1024 * 1024;

class ZipPackage {
public:
    explicit ZipPackage(const QByteArray& bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.constData(), bytes.size(), 0, &error);
        if (source != nullptr) {
            archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
            if (archive_ == nullptr) {
                zip_source_free(source);
            }
        }
        if (archive_ == nullptr) {
            const QString why = QString::fromUtf8(zip_error_strerror(&error));
            zip_error_fini(&error);
            throw damagedDocument(QStringLiteral("ZIP 묶음을 열 수 없습니다 (%1)").arg(why));
        }
        zip_error_fini(&error);
    }
    ~ZipPackage() { zip_discard(archive_); }
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    QStringList names() const {
        QStringList out;
        const zip_int64_t count = zip_get_num_entries(archive_, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            if (const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0)) {
                out << QString::fromUtf8(name);
            }
        }
        return out;
    }

    bool has(const QString& name) const { return zip_name_locate(archive_, name.toUtf8().constData(), 0) >= 0; }

    // The entry's bytes, read until its end or the limit, whatever its header claims.
    QByteArray entry(const QString& name) const {
        zip_file_t* file = zip_fopen(archive_, name.toUtf8().constData(), 0);
        if (file == nullptr) {
            if (zip_get_error(archive_)->zip_err == ZIP_ER_ENCRNOTSUPP ||
                zip_get_error(archive_)->zip_err == ZIP_ER_NOPASSWD) {
                throw encryptedDocument();
            }
            throw damagedDocument(QStringLiteral("%1을(를) 읽을 수 없습니다 (%2)")
                                      .arg(name, QString::fromUtf8(zip_strerror(archive_))));
        }
        QByteArray out;
        char buffer[65536];
        for (;;) {
            const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
            if (got < 0) {
                const QString why = QString::fromUtf8(zip_file_strerror(file));
                zip_fclose(file);
                throw damagedDocument(QStringLiteral("%1의 압축이 손상되었습니다 (%2)").arg(name, why));
            }
            if (got == 0) {
                break;
            }
            out.append(buffer, static_cast<qsizetype>(got));
            if (out.size() > maxPart) {
                zip_fclose(file);
                throw damagedDocument(QStringLiteral("압축을 푼 내용이 너무 큽니다"));
            }
        }
        zip_fclose(file);
        return out;
    }

private:
    zip_t* archive_ = nullptr;
};

// A file that is a compound file where a package is expected: an encrypted Office package
// carries its body as one encrypted stream.
void refuseCompound(const QByteArray& file) {
    if (CompoundFile::looksLike(file)) {
        const CompoundFile container(file);
        if (container.has(QStringLiteral("EncryptedPackage"))) {
            throw encryptedDocument();
        }
        throw damagedDocument(QStringLiteral("ZIP 묶음이 아닙니다"));
    }
}

std::optional<int> docxPages(const ZipPackage& zip) {
    const QString app = QStringLiteral("docProps/app.xml");
    if (!zip.has(app)) {
        return std::nullopt;
    }
    QXmlStreamReader xml(zip.entry(app));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Pages") {
            bool ok = false;
            const int pages = xml.readElementText().toInt(&ok);
            return ok && pages > 0 ? std::optional(pages) : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

void packageXmlText(const QByteArray& bytes, TextSink& sink) {
    QXmlStreamReader xml(bytes);
    int inText = 0; // depth inside text run elements
    int inCell = 0;
    int inTabStops = 0; // a paragraph's tab stops are <tab> elements too, but no text
    QString run;
    auto flush = [&] {
        sink.append(run);
        run.clear();
    };
    while (!xml.atEnd() && !sink.full()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (name == u"t") {
                ++inText;
            } else if (name == u"tabs") {
                ++inTabStops;
            } else if (name == u"tab" && inTabStops == 0) {
                run.append(u'\t');
            } else if (name == u"br" || name == u"cr" || name == u"lineBreak") {
                run.append(u'\n');
            } else if (name == u"tc") {
                ++inCell;
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const QStringView name = xml.name();
            if (name == u"t") {
                inText = qMax(0, inText - 1);
            } else if (name == u"tabs") {
                inTabStops = qMax(0, inTabStops - 1);
            } else if (name == u"p") {
                if (inCell > 0) {
                    run.append(u' ');
                } else {
                    flush();
                    sink.endLine();
                }
            } else if (name == u"tc") {
                inCell = qMax(0, inCell - 1);
                run.append(u'\t');
            } else if (name == u"tr") {
                flush();
                sink.endLine();
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (inText > 0) {
                run.append(xml.text());
                if (run.size() >= 4096) {
                    flush();
                }
            }
            break;
        default:
            break;
        }
    }
    flush();
    sink.endLine();
    if (xml.hasError() && !sink.full()) {
        throw damagedDocument(QStringLiteral("본문 XML이 손상되었습니다 (%1행: %2)")
                                  .arg(xml.lineNumber())
                                  .arg(xml.errorString()));
    }
}

DocumentText docxText(const QByteArray& file) {
    refuseCompound(file);
    const ZipPackage zip(file);
    const QString body = QStringLiteral("word/document.xml");
    if (!zip.has(body)) {
        throw damagedDocument(QStringLiteral("word/document.xml이 없습니다"));
    }
    TextSink sink;
    packageXmlText(zip.entry(body), sink);
    sink.result().pages = docxPages(zip);
    return sink.take();
}

DocumentText hwpxText(const QByteArray& file) {
    refuseCompound(file);
    const ZipPackage zip(file);
    const QString manifest = QStringLiteral("META-INF/manifest.xml");
    if (zip.has(manifest) && zip.entry(manifest).contains("encryption-data")) {
        throw encryptedDocument();
    }
    // The sections in the order the package's spine lists them.
    QStringList sections;
    const QString content = QStringLiteral("Contents/content.hpf");
    static const QRegularExpression sectionName(QStringLiteral("^Contents/section(\\d+)\\.xml$"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (zip.has(content)) {
        QXmlStreamReader xml(zip.entry(content));
        std::map<QString, QString> items;
        QStringList spine;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            const auto attributes = xml.attributes();
            if (xml.name() == u"item") {
                items[attributes.value(QStringLiteral("id")).toString()] = attributes.value(QStringLiteral("href")).toString();
            } else if (xml.name() == u"itemref") {
                spine << attributes.value(QStringLiteral("idref")).toString();
            }
        }
        for (const QString& id : spine) {
            const auto found = items.find(id);
            if (found != items.end() && sectionName.match(found->second).hasMatch() && !sections.contains(found->second)) {
                sections << found->second;
            }
        }
    }
    if (sections.isEmpty()) {
        std::map<int, QString> byNumber;
        for (const QString& name : zip.names()) {
            if (const auto match = sectionName.match(name); match.hasMatch()) {
                byNumber.emplace(match.captured(1).toInt(), name);
            }
        }
        for (const auto& [number, name] : byNumber) {
            sections << name;
        }
    }
    if (sections.isEmpty()) {
        throw damagedDocument(QStringLiteral("본문 구역이 없습니다"));
    }
    TextSink sink;
    for (const QString& section : sections) {
        packageXmlText(zip.entry(section), sink);
        if (sink.full()) {
            break;
        }
    }
    return sink.take();
}

} // namespace quorvia

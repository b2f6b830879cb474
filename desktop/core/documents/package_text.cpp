#include "documents/package_text.h"

#include "documents/compound_file.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <zip.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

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


// A part named by a relationship of `source`: relative to the source's folder unless it starts
// with '/'; ".." and "." resolved, never above the package.
QString resolvePart(const QString& source, const QString& target) {
    QStringList parts;
    if (!target.startsWith(u'/')) {
        parts = source.split(u'/');
        parts.removeLast();
    }
    for (const QString& step : target.split(u'/', Qt::SkipEmptyParts)) {
        if (step == u"..") {
            if (!parts.isEmpty()) {
                parts.removeLast();
            }
        } else if (step != u".") {
            parts << step;
        }
    }
    return parts.join(u'/');
}

struct Relationship {
    QString id, type, part;
};

// The relationships of `source` ("" for the package's own), internal targets only.
std::vector<Relationship> relationships(const ZipPackage& zip, const QString& source) {
    const qsizetype slash = source.lastIndexOf(u'/');
    const QString rels = source.isEmpty() ? QStringLiteral("_rels/.rels")
                                          : source.left(slash + 1) + QStringLiteral("_rels/") + source.mid(slash + 1) +
                                                QStringLiteral(".rels");
    std::vector<Relationship> out;
    if (!zip.has(rels)) {
        return out;
    }
    QXmlStreamReader xml(zip.entry(rels));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship") {
            continue;
        }
        const auto a = xml.attributes();
        if (a.value(QStringLiteral("TargetMode")) == u"External") {
            continue;
        }
        out.push_back({a.value(QStringLiteral("Id")).toString(), a.value(QStringLiteral("Type")).toString(),
                       resolvePart(source, a.value(QStringLiteral("Target")).toString())});
    }
    return out;
}

bool isType(const Relationship& r, QStringView kind) {
    return r.type.endsWith(u'/' + kind.toString());
}

// The package's main part, by its relationship, or where the usual writer puts it.
QString mainPart(const ZipPackage& zip, const QString& usual) {
    for (const Relationship& r : relationships(zip, QString())) {
        if (isType(r, u"officeDocument") && zip.has(r.part)) {
            return r.part;
        }
    }
    return usual;
}

// The relationship id of an element (r:id, whatever the prefix's namespace, transitional or strict).
QString relationshipId(const QXmlStreamAttributes& attributes) {
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.name() == u"id" && !a.namespaceUri().isEmpty()) {
            return a.value().toString();
        }
    }
    return {};
}

QString partOf(const std::vector<Relationship>& rels, const QString& id) {
    for (const Relationship& r : rels) {
        if (r.id == id) {
            return r.part;
        }
    }
    return {};
}

void refuseEncryptedManifest(const ZipPackage& zip) {
    const QString manifest = QStringLiteral("META-INF/manifest.xml");
    if (zip.has(manifest) && zip.entry(manifest).contains("encryption-data")) {
        throw encryptedDocument();
    }
}

void throwIfBroken(const QXmlStreamReader& xml, const TextSink& sink) {
    if (xml.hasError() && !sink.full()) {
        throw damagedDocument(QStringLiteral("본문 XML이 손상되었습니다 (%1행: %2)")
                                  .arg(xml.lineNumber())
                                  .arg(xml.errorString()));
    }
}

bool isMarkupCompatibility(QStringView ns) {
    return ns == u"http://schemas.openxmlformats.org/markup-compatibility/2006";
}

bool isWordprocessing(QStringView ns) { return ns.contains(u"wordprocessingml"); }

// An attribute by its local name, whatever its prefix (OpenDocument's are all prefixed).
QString attribute(const QXmlStreamReader& xml, QStringView name) {
    for (const QXmlStreamAttribute& a : xml.attributes()) {
        if (a.name() == name) {
            return a.value().toString();
        }
    }
    return {};
}

// What a reader gathers for the sink, a line at a time: a paragraph ends its line, or in a table
// cell a space; a table row ends its line.
class Lines {
public:
    explicit Lines(TextSink& sink) : sink_(sink) {}
    QString& run() { return run_; }
    // A long run goes to the sink before its line ends.
    void addText(QStringView text) {
        run_ += text;
        if (run_.size() >= 4096) {
            flush();
        }
    }
    void flush() {
        sink_.append(run_);
        run_.clear();
    }
    void endLine() {
        flush();
        sink_.endLine();
    }
    void endParagraph(bool inCell) {
        if (inCell) {
            run_ += u' ';
        } else {
            endLine();
        }
    }

private:
    TextSink& sink_;
    QString run_;
};


// The marks Word numbers its notes with: footnotes and endnotes each count their references
// through the body, in the format the settings give (decimal and lower Roman unless they say).
// A note's own part shows the same mark before its text.
class NoteMarks {
public:
    struct Numbering {
        QString format;
        int next = 1;
        std::map<QString, QString> byId;
    };

    NoteMarks() {
        footnotes_.format = QStringLiteral("decimal");
        endnotes_.format = QStringLiteral("lowerRoman");
    }

    // The document-wide numbering of settings.xml (a section's own restarts are not followed).
    void readSettings(const QByteArray& settings) {
        QXmlStreamReader xml(settings);
        Numbering* in = nullptr;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            const QStringView name = xml.name();
            if (token == QXmlStreamReader::EndElement && (name == u"footnotePr" || name == u"endnotePr")) {
                in = nullptr;
            } else if (token != QXmlStreamReader::StartElement) {
                continue;
            } else if (name == u"footnotePr") {
                in = &footnotes_;
            } else if (name == u"endnotePr") {
                in = &endnotes_;
            } else if (in != nullptr && name == u"numFmt") {
                in->format = attribute(xml, u"val");
            } else if (in != nullptr && name == u"numStart") {
                in->next = qMax(1, attribute(xml, u"val").toInt());
            }
        }
    }

    Numbering* of(QStringView element) {
        if (element == u"footnoteReference" || element == u"footnote" || element == u"footnoteRef") {
            return &footnotes_;
        }
        if (element == u"endnoteReference" || element == u"endnote" || element == u"endnoteRef") {
            return &endnotes_;
        }
        return nullptr;
    }

    // A reference in the body takes the next mark; one followed by its own mark takes none.
    QString reference(Numbering& n, const QString& id, bool customMark) {
        if (customMark) {
            return {};
        }
        const QString mark = format(n.format, n.next++);
        n.byId[id] = mark;
        return mark;
    }

private:
    static QString format(const QString& style, int n) {
        if (style == u"lowerRoman" || style == u"upperRoman") {
            static const std::pair<int, const char*> digits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                                 {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                                 {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                                 {1, "i"}};
            QString out;
            for (const auto& [value, letters] : digits) {
                for (; n >= value; n -= value) {
                    out += QLatin1String(letters);
                }
            }
            return style == u"upperRoman" ? out.toUpper() : out;
        }
        if (style == u"lowerLetter" || style == u"upperLetter") {
            // a … z, then aa … zz: the letter repeated
            const QChar letter(u'a' + (n - 1) % 26);
            const QString out(1 + (n - 1) / 26, letter);
            return style == u"upperLetter" ? out.toUpper() : out;
        }
        if (style == u"chicago") {
            static const char16_t signs[] = {u'*', u'\u2020', u'\u2021', u'\u00A7'};
            return QString(1 + (n - 1) / 4, QChar(signs[(n - 1) % 4]));
        }
        return QString::number(n);
    }

    Numbering footnotes_, endnotes_;
};

bool isOn(const QString& value) { return value == u"1" || value == u"true" || value == u"on"; }

// A part's text; `notes` numbers the marks of a DOCX's notes, null elsewhere.
void partText(const QByteArray& bytes, TextSink& sink, NoteMarks* notes) {
    QXmlStreamReader xml(bytes);
    int inText = 0; // depth inside text run elements
    int inCell = 0;
    int inTabStops = 0; // a paragraph's tab stops are <tab> elements too, but no text
    // Per open mc:AlternateContent, whether one of its branches was read: the others hold the
    // same content for older readers.
    std::vector<bool> alternates;
    // A drop cap is a paragraph of its own holding the first letters of the next one's word.
    bool dropCap = false;
    QString noteMark; // of the note being read
    Lines lines(sink);
    QString& run = lines.run();
    while (!xml.atEnd() && !sink.full()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            const QStringView ns = xml.namespaceUri();
            if (isMarkupCompatibility(ns)) {
                if (name == u"AlternateContent") {
                    alternates.push_back(false);
                } else if ((name == u"Choice" || name == u"Fallback") && !alternates.empty()) {
                    if (alternates.back()) {
                        xml.skipCurrentElement();
                    } else {
                        alternates.back() = true;
                    }
                }
                break;
            }
            // A tracked move keeps the text at both places, a deletion the text removed.
            if ((name == u"moveFrom" || name == u"del") && isWordprocessing(ns)) {
                xml.skipCurrentElement();
                break;
            }
            if (name == u"fld" && xml.attributes().value(QStringLiteral("type")) == u"slidenum") {
                xml.skipCurrentElement();
                break;
            }
            if (notes != nullptr && isWordprocessing(ns)) {
                if (NoteMarks::Numbering* n = notes->of(name)) {
                    if (name.endsWith(u"Reference")) {
                        run += notes->reference(*n, attribute(xml, u"id"), isOn(attribute(xml, u"customMarkFollows")));
                    } else if (name.endsWith(u"Ref")) {
                        run += noteMark;
                    } else {
                        const auto found = n->byId.find(attribute(xml, u"id"));
                        noteMark = found == n->byId.end() ? QString() : found->second;
                    }
                }
            }
            if (name == u"t") {
                ++inText;
            } else if (name == u"framePr" && isWordprocessing(ns)) {
                const QString drop = attribute(xml, u"dropCap");
                dropCap = drop == u"drop" || drop == u"margin";
            } else if (name == u"tabs" || name == u"tabLst") {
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
            if (name == u"AlternateContent" && isMarkupCompatibility(xml.namespaceUri()) && !alternates.empty()) {
                alternates.pop_back();
            } else if (name == u"t") {
                inText = qMax(0, inText - 1);
            } else if (name == u"tabs" || name == u"tabLst") {
                inTabStops = qMax(0, inTabStops - 1);
            } else if (name == u"p") {
                if (dropCap) {
                    dropCap = false;
                } else {
                    lines.endParagraph(inCell > 0);
                }
            } else if (name == u"tc") {
                inCell = qMax(0, inCell - 1);
                run.append(u'\t');
            } else if (name == u"tr") {
                lines.endLine();
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (inText > 0) {
                lines.addText(xml.text());
            }
            break;
        default:
            break;
        }
    }
    lines.endLine();
    throwIfBroken(xml, sink);
}

} // namespace

void packageXmlText(const QByteArray& bytes, TextSink& sink) { partText(bytes, sink, nullptr); }

DocumentText docxText(const QByteArray& file) {
    refuseCompound(file);
    const ZipPackage zip(file);
    const QString body = mainPart(zip, QStringLiteral("word/document.xml"));
    if (!zip.has(body)) {
        throw damagedDocument(QStringLiteral("word/document.xml이 없습니다"));
    }
    const std::vector<Relationship> rels = relationships(zip, body);
    NoteMarks notes;
    for (const Relationship& r : rels) {
        if (isType(r, u"settings") && zip.has(r.part)) {
            notes.readSettings(zip.entry(r.part));
        }
    }
    TextSink sink;
    partText(zip.entry(body), sink, &notes);
    // The parts around the body, each once however many sections name it.
    QStringList read{body};
    for (const QStringView kind : {u"footnotes", u"endnotes", u"comments", u"header", u"footer"}) {
        for (const Relationship& r : rels) {
            if (isType(r, kind) && !read.contains(r.part) && zip.has(r.part) && !sink.full()) {
                read << r.part;
                partText(zip.entry(r.part), sink, &notes);
            }
        }
    }
    sink.result().pages = docxPages(zip);
    return sink.take();
}

DocumentText hwpxText(const QByteArray& file) {
    refuseCompound(file);
    const ZipPackage zip(file);
    refuseEncryptedManifest(zip);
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

namespace {

// The strings a workbook's cells point to, in order: each item's runs joined, its phonetic
// guide left out.
QStringList sharedStrings(const QByteArray& bytes) {
    QStringList out;
    QXmlStreamReader xml(bytes);
    QString item;
    int inText = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == u"si") {
                item.clear();
            } else if (xml.name() == u"rPh") {
                xml.skipCurrentElement();
            } else if (xml.name() == u"t") {
                ++inText;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == u"si") {
                out << item;
            } else if (xml.name() == u"t") {
                inText = qMax(0, inText - 1);
            }
            break;
        case QXmlStreamReader::Characters:
            if (inText > 0) {
                item += xml.text();
            }
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        throw damagedDocument(QStringLiteral("공유 문자열이 손상되었습니다 (%1)").arg(xml.errorString()));
    }
    return out;
}

// One worksheet: a line per row, its cells with a value apart by tabs.
void sheetText(const QByteArray& bytes, const QStringList& shared, TextSink& sink) {
    QXmlStreamReader xml(bytes);
    QStringList cells;
    QString type, value, inline_;
    int inValue = 0, inInline = 0;
    while (!xml.atEnd() && !sink.full()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (name == u"row") {
                cells.clear();
            } else if (name == u"c") {
                type = xml.attributes().value(QStringLiteral("t")).toString();
                value.clear();
                inline_.clear();
            } else if (name == u"v") {
                ++inValue;
            } else if (name == u"is") {
                ++inInline;
            } else if (name == u"rPh" || name == u"f") {
                xml.skipCurrentElement();
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const QStringView name = xml.name();
            if (name == u"v") {
                inValue = qMax(0, inValue - 1);
            } else if (name == u"is") {
                inInline = qMax(0, inInline - 1);
            } else if (name == u"c") {
                QString text;
                if (type == u"s") {
                    bool ok = false;
                    const qsizetype index = value.trimmed().toLongLong(&ok);
                    text = ok && index >= 0 && index < shared.size() ? shared[index] : QString();
                } else if (type == u"inlineStr") {
                    text = inline_;
                } else if (type == u"b") {
                    text = value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else {
                    text = value;
                }
                if (!text.trimmed().isEmpty()) {
                    cells << text;
                }
            } else if (name == u"row") {
                if (!cells.isEmpty()) {
                    sink.append(cells.join(u'\t'));
                    sink.endLine();
                }
                cells.clear();
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (inInline > 0) {
                inline_ += xml.text();
            } else if (inValue > 0) {
                value += xml.text();
            }
            break;
        default:
            break;
        }
    }
    throwIfBroken(xml, sink);
}

// The parts that an element list of `part` names by relationship id, in the list's order.
QStringList partsInOrder(const ZipPackage& zip, const QString& part, QStringView element,
                         std::vector<QString>* names = nullptr) {
    const std::vector<Relationship> rels = relationships(zip, part);
    QStringList out;
    QXmlStreamReader xml(zip.entry(part));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == element) {
            const QString target = partOf(rels, relationshipId(xml.attributes()));
            if (!target.isEmpty() && zip.has(target) && !out.contains(target)) {
                out << target;
                if (names) {
                    names->push_back(xml.attributes().value(QStringLiteral("name")).toString());
                }
            }
        }
    }
    if (xml.hasError()) {
        throw damagedDocument(QStringLiteral("%1이(가) 손상되었습니다 (%2)").arg(part, xml.errorString()));
    }
    return out;
}

} // namespace

DocumentText xlsxText(const QByteArray& file) {
    refuseCompound(file);
    const ZipPackage zip(file);
    const QString workbook = mainPart(zip, QStringLiteral("xl/workbook.xml"));
    if (!zip.has(workbook)) {
        throw damagedDocument(QStringLiteral("xl/workbook.xml이 없습니다"));
    }
    QStringList shared;
    for (const Relationship& r : relationships(zip, workbook)) {
        if (isType(r, u"sharedStrings") && zip.has(r.part)) {
            shared = sharedStrings(zip.entry(r.part));
            break;
        }
    }
    std::vector<QString> names;
    const QStringList sheets = partsInOrder(zip, workbook, u"sheet", &names);
    TextSink sink;
    for (qsizetype i = 0; i < sheets.size() && !sink.full(); ++i) {
        // The sheet's name is a word of it too ("예산", "2024년").
        sink.append(names[i]);
        sink.endLine();
        sheetText(zip.entry(sheets[i]), shared, sink);
    }
    return sink.take();
}

DocumentText pptxText(const QByteArray& file) {
    refuseCompound(file);
    const ZipPackage zip(file);
    const QString presentation = mainPart(zip, QStringLiteral("ppt/presentation.xml"));
    if (!zip.has(presentation)) {
        throw damagedDocument(QStringLiteral("ppt/presentation.xml이 없습니다"));
    }
    const QStringList slides = partsInOrder(zip, presentation, u"sldId");
    TextSink sink;
    for (const QString& slide : slides) {
        if (sink.full()) {
            break;
        }
        packageXmlText(zip.entry(slide), sink);
        for (const Relationship& r : relationships(zip, slide)) {
            if (isType(r, u"notesSlide") && zip.has(r.part)) {
                packageXmlText(zip.entry(r.part), sink);
                break;
            }
        }
        sink.append(QChar(u'\f'));
    }
    DocumentText out = sink.take();
    out.pages = static_cast<int>(slides.size());
    return out;
}

namespace {

enum class OdfPart { Content, HeadersAndFooters };

// The text of an OpenDocument part: paragraphs and headings; a table row by row, its cells
// apart by tabs; the pages of a presentation apart by form feeds (their notes within). Deleted
// text (kept in the tracked changes) is left out. `sheets` puts each table's name before it.
void odfXmlText(const QByteArray& bytes, TextSink& sink, OdfPart part, bool sheets, int* pages) {
    QXmlStreamReader xml(bytes);
    int inParagraph = 0;
    int inHeaderFooter = 0;
    Lines lines(sink);
    QString& run = lines.run();
    std::vector<QStringList> rows; // the open table rows' cells
    std::vector<QString> cells;    // the open cells' text
    auto target = [&]() -> QString& { return cells.empty() ? run : cells.back(); };
    while (!xml.atEnd() && !sink.full()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (name == u"tracked-changes" || name == u"note-citation" || name == u"font-face-decls" ||
                name == u"automatic-styles" || (name == u"styles" && part == OdfPart::HeadersAndFooters)) {
                xml.skipCurrentElement();
            } else if (name.startsWith(u"header") || name.startsWith(u"footer")) {
                ++inHeaderFooter;
            } else if (name == u"p" || name == u"h") {
                ++inParagraph;
            } else if (inParagraph > 0 && name == u"s") {
                bool ok = false;
                const int count = attribute(xml, u"c").toInt(&ok);
                target() += QString(ok ? qBound(1, count, 1000) : 1, u' ');
            } else if (inParagraph > 0 && name == u"tab") {
                target() += u'\t';
            } else if (inParagraph > 0 && name == u"line-break") {
                target() += u'\n';
            } else if (name == u"table") {
                if (sheets && cells.empty()) {
                    lines.endLine();
                    sink.append(attribute(xml, u"name"));
                    sink.endLine();
                }
            } else if (name == u"table-row") {
                rows.emplace_back();
            } else if (name == u"table-cell" || name == u"covered-table-cell") {
                cells.emplace_back();
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const QStringView name = xml.name();
            if (name.startsWith(u"header") || name.startsWith(u"footer")) {
                inHeaderFooter = qMax(0, inHeaderFooter - 1);
            } else if (name == u"p" || name == u"h") {
                inParagraph = qMax(0, inParagraph - 1);
                if (!cells.empty()) {
                    cells.back() += u' ';
                } else {
                    lines.endLine();
                }
            } else if ((name == u"table-cell" || name == u"covered-table-cell") && !cells.empty()) {
                const QString text = cells.back().trimmed();
                cells.pop_back();
                if (!text.isEmpty() && !rows.empty()) {
                    rows.back() << text;
                }
            } else if (name == u"table-row" && !rows.empty()) {
                const QString line = rows.back().join(u'\t');
                rows.pop_back();
                if (!cells.empty()) {
                    cells.back() += line + u' '; // a table inside a cell
                } else if (!line.isEmpty()) {
                    lines.endLine();
                    sink.append(line);
                    sink.endLine();
                }
            } else if (name == u"page" && pages) {
                lines.flush();
                sink.append(QChar(u'\f'));
                ++*pages;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (inParagraph > 0 && (part == OdfPart::Content || inHeaderFooter > 0)) {
                target() += xml.text();
                if (cells.empty() && run.size() >= 4096) {
                    lines.flush();
                }
            }
            break;
        default:
            break;
        }
    }
    lines.endLine();
    throwIfBroken(xml, sink);
}

std::optional<int> odfPageCount(const ZipPackage& zip) {
    const QString meta = QStringLiteral("meta.xml");
    if (!zip.has(meta)) {
        return std::nullopt;
    }
    QXmlStreamReader xml(zip.entry(meta));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"document-statistic") {
            bool ok = false;
            const int pages = attribute(xml, u"page-count").toInt(&ok);
            return ok && pages > 0 ? std::optional(pages) : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

DocumentText odfText(const QByteArray& file) {
    refuseCompound(file);
    const ZipPackage zip(file);
    refuseEncryptedManifest(zip);
    const QString content = QStringLiteral("content.xml");
    if (!zip.has(content)) {
        throw damagedDocument(QStringLiteral("content.xml이 없습니다"));
    }
    const QByteArray mimetype = zip.has(QStringLiteral("mimetype")) ? zip.entry(QStringLiteral("mimetype")).trimmed() : QByteArray();
    const bool spreadsheet = mimetype.contains("opendocument.spreadsheet");
    const bool presentation = mimetype.contains("opendocument.presentation");
    TextSink sink;
    int slides = 0;
    odfXmlText(zip.entry(content), sink, OdfPart::Content, spreadsheet, presentation ? &slides : nullptr);
    const QString styles = QStringLiteral("styles.xml");
    if (!spreadsheet && !presentation && zip.has(styles) && !sink.full()) {
        odfXmlText(zip.entry(styles), sink, OdfPart::HeadersAndFooters, false, nullptr);
    }
    DocumentText out = sink.take();
    out.pages = presentation ? std::optional(slides) : spreadsheet ? std::nullopt : odfPageCount(zip);
    return out;
}

DocumentText hmlText(const QByteArray& file) {
    QXmlStreamReader xml(file);
    TextSink sink;
    int inChar = 0, inCell = 0;
    bool root = false;
    Lines lines(sink);
    QString& run = lines.run();
    while (!xml.atEnd() && !sink.full()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (!root) {
                if (name != u"HWPML") {
                    throw damagedDocument(QStringLiteral("HWPML 문서가 아닙니다"));
                }
                root = true;
            } else if (name == u"HEAD" || name == u"TAIL") {
                // The summary, styles and embedded binaries: no text of the document.
                xml.skipCurrentElement();
            } else if (name == u"CHAR") {
                ++inChar;
            } else if (name == u"TAB") {
                run += u'\t';
            } else if (name == u"LINEBREAK") {
                run += u'\n';
            } else if (name == u"NBSPACE" || name == u"FWSPACE") {
                run += u' ';
            } else if (name == u"CELL") {
                ++inCell;
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const QStringView name = xml.name();
            if (name == u"CHAR") {
                inChar = qMax(0, inChar - 1);
            } else if (name == u"P") {
                lines.endParagraph(inCell > 0);
            } else if (name == u"CELL") {
                inCell = qMax(0, inCell - 1);
                run += u'\t';
            } else if (name == u"ROW") {
                lines.endLine();
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (inChar > 0) {
                run += xml.text();
            }
            break;
        default:
            break;
        }
    }
    lines.endLine();
    if (!root) {
        throw damagedDocument(QStringLiteral("HWPML 문서가 아닙니다"));
    }
    throwIfBroken(xml, sink);
    return sink.take();
}

QString packageKind(const QByteArray& file) {
    std::optional<ZipPackage> zip;
    try {
        zip.emplace(file);
    } catch (const UnreadableDocument&) {
        return {};
    }
    auto entry = [&](const QString& name) {
        try {
            return zip->has(name) ? zip->entry(name) : QByteArray();
        } catch (const UnreadableDocument&) {
            return QByteArray();
        }
    };
    // OpenDocument and HWPX name their kind in a first, stored entry.
    const QByteArray mimetype = entry(QStringLiteral("mimetype")).trimmed();
    if (mimetype == "application/hwp+zip") {
        return QStringLiteral("hwpx");
    }
    for (const auto& [type, kind] : {std::pair{"application/vnd.oasis.opendocument.text", "odt"},
                                     std::pair{"application/vnd.oasis.opendocument.spreadsheet", "ods"},
                                     std::pair{"application/vnd.oasis.opendocument.presentation", "odp"}}) {
        if (mimetype.startsWith(type)) { // "-template" too
            return QString::fromLatin1(kind);
        }
    }
    // Office Open XML names the content type of its main part.
    const QByteArray types = entry(QStringLiteral("[Content_Types].xml"));
    for (const auto& [type, kind] : {std::pair{"wordprocessingml.", "docx"}, std::pair{"ms-word.", "docx"},
                                     std::pair{"spreadsheetml.", "xlsx"}, std::pair{"ms-excel.", "xlsx"},
                                     std::pair{"presentationml.", "pptx"}, std::pair{"ms-powerpoint.", "pptx"}}) {
        static const QRegularExpression mainType(QStringLiteral("ContentType=\"[^\"]*\\.main\\+xml\""));
        for (auto it = mainType.globalMatch(QString::fromUtf8(types)); it.hasNext();) {
            if (it.next().captured().contains(QLatin1String(type))) {
                return QString::fromLatin1(kind);
            }
        }
    }
    if (zip->has(QStringLiteral("Contents/content.hpf")) || zip->has(QStringLiteral("Contents/section0.xml"))) {
        return QStringLiteral("hwpx");
    }
    return {};
}

} // namespace quorvia

#pragma once

// What the document suites share: a read through the real helper, the named steps' hook, and the
// contents index asked through its own file.
#include "documents/extractor.h"
#include "steps.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sqlite3.h>

#include <optional>

namespace quorvia::test {

// A PDF file of `objects` (object 1 is the catalog), with its cross-reference table.
inline QByteArray pdfOf(const QList<QByteArray>& objects) {
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << int(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = int(pdf.size());
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const int offset : offsets) {
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A PDF of `pages` pages with a line of text on each.
inline QByteArray pdfOfPages(int pages) {
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", {}, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray kids;
    for (int i = 0; i < pages; ++i) {
        const int page = objects.size() + 1;
        const QByteArray text = "BT /F1 24 Tf 72 700 Td (Page " + QByteArray::number(i + 1) + ") Tj ET";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                       QByteArray::number(page + 1) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream";
        kids += QByteArray::number(page) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return pdfOf(objects);
}

inline Extraction extractWith(DocumentExtractor& extractor, const QString& relative) {
    std::optional<Extraction> read = extractor.extract(relative);
    return read ? *read : Extraction{.failure = QStringLiteral("(stopped)")};
}

// The hook of the named steps, removed however the test ends.
class StepHook {
public:
    explicit StepHook(steps::Hook hook) { steps::setHook(std::move(hook)); }
    ~StepHook() { steps::setHook({}); }
    StepHook(const StepHook&) = delete;
    StepHook& operator=(const StepHook&) = delete;
};

// Index rows whose text holds `word`, asked of the index's file itself.
inline int rowsHolding(const QString& databaseFile, const QString& word) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databaseFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* statement = nullptr;
    int rows = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM document_text WHERE body LIKE ?1", -1, &statement, nullptr) ==
        SQLITE_OK) {
        const QByteArray pattern = '%' + word.toUtf8() + '%';
        sqlite3_bind_text(statement, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            rows = sqlite3_column_int(statement, 0);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

} // namespace quorvia::test

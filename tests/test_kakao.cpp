/*
 * Checks how a KakaoTalk chat export becomes a note, from raw bytes to the stored row. Decoding
 * and trimming are tested alone on table rows; the import tests write a file into a temporary
 * folder and run importKakao against a temporary database. Each of them builds its own Db, so no
 * note carries over to the next. A file is tied to its note by the source key, by default "kakao:"
 * plus the file name, and the result of importKakao tells a new or changed chat from one already
 * stored.
 */
#include "clock.h"
#include "db/database.h"
#include "kakao/kakao_importer.h"
#include "test_support.h"
#include "text.h"

#include <QtTest>

using namespace quorvia;
using quorvia::test::failure;

namespace {

const QString badEncoding =
    QStringLiteral("파일 인코딩을 읽을 수 없습니다. UTF-8 TXT 파일로 저장한 뒤 다시 선택해 주세요.");

// Writes the mark, then each UTF-16 code unit as two bytes in the chosen order. Going by code
// units splits an emoji into its surrogate pair without extra work: 😀 is D83D DE00, so little
// endian gives 3D D8 00 DE.
QByteArray utf16(const QString& text, bool little) {
    QByteArray bytes = little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const char lo = static_cast<char>(u & 0xFF);
        const char hi = static_cast<char>(u >> 8);
        bytes.append(little ? lo : hi);
        bytes.append(little ? hi : lo);
    }
    return bytes;
}

struct Db : test::TemporaryDatabase {
    QString write(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        test::writeFile(path, content);
        return path;
    }
};

} // namespace

class KakaoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decode_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");  // when decoding succeeds
        QTest::addColumn<QString>("error"); // otherwise
        const QString chat = QStringLiteral("카카오톡 대화 😀");
        QTest::newRow("UTF-8") << chat.toUtf8() << chat << "";
        // A UTF-8 mark survives decoding as U+FEFF, while a UTF-16 mark only selects the byte
        // order and is dropped.
        QTest::newRow("UTF-8 with BOM keeps U+FEFF") << QByteArray("\xEF\xBB\xBF") + chat.toUtf8()
                                                     << QStringLiteral("\uFEFF") + chat << "";
        QTest::newRow("UTF-16 LE with a surrogate pair") << utf16(chat, true) << chat << "";
        QTest::newRow("UTF-16 BE") << utf16(chat, false) << chat << "";
        QTest::newRow("UTF-16 odd length") << utf16(chat, true) + "x" << "" << "UTF-16 파일이 손상되었습니다.";
        QTest::newRow("BOM alone") << QByteArray("\xFF\xFE") << "" << "";
        // C0 80 would spell U+0000 in two bytes where one is enough, ED A0 80 would be U+D800, and
        // F4 90 80 80 would be U+110000. Strict UTF-8 rejects these three.
        QTest::newRow("overlong") << QByteArray("\xC0\x80") << "" << badEncoding;
        QTest::newRow("surrogate in UTF-8") << QByteArray("\xED\xA0\x80") << "" << badEncoding;
        QTest::newRow("truncated") << QByteArray("ab\xEC\x9D") << "" << badEncoding;
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << "" << badEncoding;
        QTest::newRow("legacy Korean code page") << QByteArray("\xB0\xA1\xB3\xAA") << "" << badEncoding;
        // The literal is split because a hex escape takes in the hex digits that follow: \x80cd
        // would be a single escape.
        QTest::newRow("malformed byte inside UTF-8") << QByteArray("ab\x80" "cd") << "" << badEncoding;
        QTest::newRow("lead byte past F4") << QByteArray("\xF5\x80\x80\x80") << "" << badEncoding;
        QTest::newRow("UTF-8 BOM alone") << QByteArray("\xEF\xBB\xBF") << QStringLiteral("\uFEFF") << "";
        QTest::newRow("UTF-8 noncharacter kept") << QByteArray("\xEF\xBF\xBE") << QStringLiteral("\uFFFE") << "";
        // The length is given because the bytes include NUL, where the one-argument constructor
        // would stop. 00 D8 is the unit D800, kept although no low surrogate follows: pairing is
        // not enforced for UTF-16 input.
        QTest::newRow("UTF-16 LE unpaired high surrogate kept")
            << QByteArray("\xFF\xFE\x00\xD8" "a\0", 6) << QString(QChar(0xD800)) + u'a' << "";
        QTest::newRow("UTF-16 BE unpaired low surrogate kept")
            << QByteArray("\xFE\xFF\xDC\x00\0a", 6) << QString(QChar(0xDC00)) + u'a' << "";
        QTest::newRow("UTF-16 BE odd length") << utf16(chat, false) + "x" << "" << "UTF-16 파일이 손상되었습니다.";
        QTest::newRow("UTF-16 BE BOM alone") << QByteArray("\xFE\xFF") << "" << "";
        QTest::newRow("UTF-16 second BOM stays") << QByteArray("\xFF\xFE\xFF\xFE" "a\0", 6)
                                                 << QStringLiteral("\uFEFFa") << "";
        // FF FE 00 00 is also the UTF-32 LE mark, but the first two bytes decide. The six that
        // remain give the units 0000, 0061 and 0000.
        QTest::newRow("UTF-32 LE mark read as UTF-16 LE") << QByteArray("\xFF\xFE\0\0" "a\0\0\0", 8)
                                                          << QString::fromUtf16(u"\0a\0", 3) << "";
    }
    void decode() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QString, error);
        // The error column picks the branch, not the text: a lone UTF-16 mark has both columns
        // empty and must decode to an empty string without failing.
        if (error.isEmpty()) {
            QCOMPARE(decodeKakaoText(bytes), text);
        } else {
            QCOMPARE(failure([&] { decodeKakaoText(bytes); }), error);
        }
    }

    void trimming_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("both");
        QTest::addColumn<QString>("left");
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("tabs and line breaks") << "\t\r\n a b \n\v\f\t" << "a b" << "a b \n\v\f\t";
        QTest::newRow("no-break space") << QStringLiteral("\u00A0x\u00A0") << "x" << QStringLiteral("x\u00A0");
        QTest::newRow("ideographic space") << QStringLiteral("\u3000대화\u3000") << QStringLiteral("대화")
                                           << QStringLiteral("대화\u3000");
        // U+FEFF counts as blank here, unlike in QString::trimmed, so trimming also removes a
        // UTF-8 mark that decoding kept.
        QTest::newRow("byte-order mark") << QStringLiteral("\uFEFFx\uFEFF") << "x" << QStringLiteral("x\uFEFF");
        QTest::newRow("next line, separators") << QStringLiteral("\u0085\u2028x\u2029\u202F\u205F") << "x"
                                               << QStringLiteral("x\u2029\u202F\u205F");
        QTest::newRow("zero-width space kept") << QStringLiteral("\u200Bx\u200B") << QStringLiteral("\u200Bx\u200B")
                                               << QStringLiteral("\u200Bx\u200B");
        QTest::newRow("Mongolian vowel separator kept") << QStringLiteral("\u180Ex") << QStringLiteral("\u180Ex")
                                                        << QStringLiteral("\u180Ex");
        QTest::newRow("inner blanks kept") << QStringLiteral(" a \u3000 b ") << QStringLiteral("a \u3000 b")
                                           << QStringLiteral("a \u3000 b ");
        QTest::newRow("blanks only") << QStringLiteral(" \u3000\uFEFF\u2000") << "" << "";
    }
    void trimming() {
        QFETCH(QString, text);
        QFETCH(QString, both);
        QFETCH(QString, left);
        QCOMPARE(trimmed(text), both);
        QCOMPARE(trimmedLeft(text), left);
    }

    void refusals_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty file") << QByteArray() << "대화 파일이 비어 있습니다.";
        QTest::newRow("blank lines and a BOM") << QByteArray("\xEF\xBB\xBF \r\n\r\n\t") << "대화 파일이 비어 있습니다.";
        QTest::newRow("UTF-16 BOM alone") << QByteArray("\xFE\xFF") << "대화 파일이 비어 있습니다.";
        QTest::newRow("NUL inside") << QByteArray("abc\0def", 7) << "텍스트 파일이 아닙니다. 대화를 TXT로 내보내 주세요.";
        // Without a mark these bytes are valid UTF-8, so only the NUL characters give the file
        // away.
        QTest::newRow("UTF-16 without a BOM") << QByteArray("h\0i\0", 4) << "텍스트 파일이 아닙니다. 대화를 TXT로 내보내 주세요.";
        // 89 cannot start a UTF-8 character, so the encoding error wins although two NUL bytes
        // follow.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1A\n\0\0", 10) << badEncoding;
    }
    void refusals() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        Db d;
        QCOMPARE(failure([&] { test::await(importKakao(d.db, d.write(QStringLiteral("chat.txt"), bytes))); }), error);
        QVERIFY(test::await(d.db.allNotes()).isEmpty());
    }

    void insertsThenUpdatesInPlace() {
        Db d;
        QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
        // The lambda holds now by reference, so changing now moves the clock. The guard removes
        // the source even when a QCOMPARE returns early, and being declared after now it runs
        // before now is destroyed.
        clock::setSource([&now] { return now; });
        auto systemClock = qScopeGuard([] { clock::setSource({}); });
        // Holds a mark, CRLF, a lone CR and blanks at both ends. Line breaks become \n and the
        // ends are trimmed; the title loses only the last extension, while the source key keeps
        // the full name.
        const QString file = d.write(QStringLiteral("친구.Chat.TXT"), "\xEF\xBB\xBF  first\r\nsecond\rthird  \n");
        QVERIFY(test::await(importKakao(d.db, file)));
        const Note first = test::await(d.db.allNotes()).constFirst();
        QCOMPARE(first.title, QStringLiteral("카카오톡 · 친구.Chat"));
        QCOMPARE(first.content, QStringLiteral("first\nsecond\nthird"));
        QCOMPARE(first.contentHtml, QString());
        QCOMPARE(first.tags, QStringLiteral("카카오톡"));
        QCOMPARE(first.sourceFile, QStringLiteral("kakao:친구.Chat.TXT"));
        QCOMPARE(first.created, first.updated);
        QCOMPARE(*first.created, now);

        // The same text again: nothing is written.
        QVERIFY(!test::await(importKakao(d.db, file)));

        // The path and so the key are the same, but the file is now UTF-16 with another third
        // line. The note is changed in place: id and created stay, updated goes from 1700000000 to
        // 1700000060.
        test::writeFile(file, utf16(QStringLiteral("first\r\nsecond\r\nfourth"), true));
        now = now.addSecs(60);
        QVERIFY(test::await(importKakao(d.db, file)));
        const QList<Note> notes = test::await(d.db.allNotes());
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0].id, first.id);
        QCOMPARE(notes[0].content, QStringLiteral("first\nsecond\nfourth"));
        QCOMPARE(notes[0].created, first.created);
        QCOMPARE(*notes[0].updated, now);

        // A given source key is stored and looked up as it is.
        QVERIFY(test::await(importKakao(d.db, file, QStringLiteral("/root/ENEX/x.txt"))));
        QCOMPARE(test::await(d.db.notesOfSource(QStringLiteral("/root/ENEX/x.txt"))).size(), 1);
    }

    // A chat saved on macOS is stored as it came; the same chat again, in either form, is no
    // change, and a note an earlier build stored composed gets the file's own text back.
    void aChatIsStoredAsItCameAndComparedComposed() {
        Db d;
        // U+F914 decomposes to another single ideograph and does not compose back, so the text,
        // its decomposed form and its composed form are three different strings. A comparison
        // holds only when both sides are normalized.
        const QString text = QStringLiteral("회의 내용 \uF914");
        const QString decomposed = text.normalized(QString::NormalizationForm_D);
        const QString file = d.write(QStringLiteral("chat.txt"), decomposed.toUtf8());
        QVERIFY(test::await(importKakao(d.db, file)));
        const Note first = test::await(d.db.allNotes()).constFirst();
        QCOMPARE(first.content, decomposed);
        QVERIFY(!test::await(importKakao(d.db, file)));

        NotesCompanion composed;
        composed.content = text.normalized(QString::NormalizationForm_C);
        test::await(d.db.updateNote(first.id, composed));
        // The import answers false, yet the checks below find the content back in the file's own
        // form, with updated left alone.
        QVERIFY(!test::await(importKakao(d.db, file)));
        const Note after = test::await(d.db.allNotes()).constFirst();
        QCOMPARE(after.content, decomposed);
        QCOMPARE(after.updated, first.updated);
        // The search text is composed and the stored content decomposed, so the search has to
        // match across the two forms.
        QCOMPARE(test::await(d.db.searchNotes(QStringLiteral("회의 내용"))).size(), 1);
    }

    // With two notes under one key the import cannot tell which to update. It fails with the key
    // in the message and neither adds nor removes a row.
    void moreThanOneRowForTheKeyIsAnError() {
        Db d;
        QList<NotesCompanion> twins{NotesCompanion::insert("a", "x", "", "kakao:c.txt"),
                                    NotesCompanion::insert("b", "y", "", "kakao:c.txt")};
        test::await(d.db.insertNotes(twins));
        QVERIFY(failure([&] { test::await(importKakao(d.db, d.write(QStringLiteral("c.txt"), "new"))); })
                    .contains(QStringLiteral("kakao:c.txt")));
        QCOMPARE(test::await(d.db.allNotes()).size(), 2);
    }
};

QTEST_GUILESS_MAIN(KakaoTest)
#include "test_kakao.moc"

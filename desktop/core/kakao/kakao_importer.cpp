#include "kakao_importer.h"

#include "async.h"
#include "clock.h"
#include "errors.h"
#include "json_file.h"
#include "platform/platform.h"
#include "text.h"

#include <QFile>
#include <QRegularExpression>

#include <utility>

namespace quorvia {

KakaoChat readKakao(const QString& file, const std::optional<QString>& sourcePath, const FileOpener& open) {
    QString text = decodeKakaoText(readWholeFile(file, open));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text = trimmed(text);
    if (text.isEmpty()) {
        throw FormatError(QStringLiteral("대화 파일이 비어 있습니다."));
    }
    if (text.contains(QChar(u'\0'))) {
        throw FormatError(QStringLiteral("텍스트 파일이 아닙니다. 대화를 TXT로 내보내 주세요."));
    }
    static const QRegularExpression extension(QStringLiteral("\\.txt$"), QRegularExpression::CaseInsensitiveOption);
    const QString name = platform::pathRules().basename(file);
    // Stored as read; compared composed, so that the same chat saved in another form is no change.
    QString composed = toNfc(text);
    return {sourcePath.value_or(QStringLiteral("kakao:") + name), QStringLiteral("카카오톡 · ") + QString(name).remove(extension),
            std::move(text), std::move(composed)};
}

bool storeKakao(Connection& c, const KakaoChat& chat, const QDateTime& now) {
    // The lookup and the write in one transaction: no one sees or changes the row between them.
    Transaction tx(c);
    const QList<Note> existing = c.notesOfSource(chat.key);
    if (existing.size() > 1) {
        throw DatabaseError(QStringLiteral("같은 원본 키를 가진 노트가 %1개 있습니다: %2").arg(existing.size()).arg(chat.key));
    }
    if (existing.size() == 1 && toNfc(existing.constFirst().content) == chat.composed) {
        if (existing.constFirst().content != chat.text) {
            // The same chat in another form (an earlier build stored it composed): the file's
            // own text comes back, with no new change time.
            NotesCompanion source;
            source.content = chat.text;
            c.updateNote(existing.constFirst().id, source);
        }
        tx.commit();
        return false;
    }
    if (existing.isEmpty()) {
        c.insertNotes({NotesCompanion::insert(chat.title, chat.text, QString(), chat.key, now, now, QStringLiteral("카카오톡"))});
    } else {
        NotesCompanion changes;
        changes.title = chat.title;
        changes.content = chat.text;
        changes.contentHtml = QString();
        changes.updated = std::optional(now);
        changes.tags = QStringLiteral("카카오톡");
        c.updateNote(existing.constFirst().id, changes);
    }
    tx.commit();
    return true;
}

QCoro::Task<bool> importKakao(AppDatabase db, QString file, std::optional<QString> sourcePath, FileOpener open) {
    auto read = [file, sourcePath, open] { return readKakao(file, sourcePath, open); };
    const KakaoChat chat = co_await offThread(std::move(read));
    auto store = [chat, now = clock::now()](Connection& c) { return storeKakao(c, chat, now); };
    co_return co_await db.write(std::move(store));
}

} // namespace quorvia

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

QCoro::Task<bool> importKakao(AppDatabase db, QString file, std::optional<QString> sourcePath, FileOpener open) {
    auto read = [file, open] {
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
        // Stored as read; compared composed, so that the same chat saved in another form is no change.
        QString composed = toNfc(text);
        return std::pair(std::move(text), std::move(composed));
    };
    const std::pair<QString, QString> chat = co_await offThread(std::move(read));
    const QString& text = chat.first;
    const QString& composed = chat.second;
    static const QRegularExpression extension(QStringLiteral("\\.txt$"), QRegularExpression::CaseInsensitiveOption);
    const QString name = platform::pathRules().basename(file);
    const QString key = sourcePath.value_or(QStringLiteral("kakao:") + name);
    const QString title = QStringLiteral("카카오톡 · ") + QString(name).remove(extension);
    const bool stored = co_await db.transaction([&key, &title, &text, &composed](AppDatabase tx) -> QCoro::Task<bool> {
        const QList<Note> existing = co_await tx.notesOfSource(key);
        if (existing.size() > 1) {
            throw DatabaseError(QStringLiteral("같은 원본 키를 가진 노트가 %1개 있습니다: %2").arg(existing.size()).arg(key));
        }
        if (existing.size() == 1 && toNfc(existing.constFirst().content) == composed) {
            if (existing.constFirst().content != text) {
                // The same chat in another form (an earlier build stored it composed): the file's
                // own text comes back, with no new change time.
                NotesCompanion source;
                source.content = text;
                co_await tx.updateNote(existing.constFirst().id, source);
            }
            co_return false;
        }
        const QDateTime now = clock::now();
        if (existing.isEmpty()) {
            QList<NotesCompanion> rows;
            rows << NotesCompanion::insert(title, text, QString(), key, now, now, QStringLiteral("카카오톡"));
            co_await tx.insertNotes(rows);
        } else {
            NotesCompanion changes;
            changes.title = title;
            changes.content = text;
            changes.contentHtml = QString();
            changes.updated = std::optional(now);
            changes.tags = QStringLiteral("카카오톡");
            co_await tx.updateNote(existing.constFirst().id, changes);
        }
        co_return true;
    });
    co_return stored;
}

} // namespace quorvia

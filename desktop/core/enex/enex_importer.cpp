#include "enex_importer.h"

#include "async.h"
#include "errors.h"
#include "platform/platform.h"
#include "steps.h"

#include <QFile>

#include <memory>

namespace quorvia {

namespace {

constexpr int batchSize = 200;
// Small enough that the notes read past a full batch stay a few, large enough to cost nothing.
constexpr qint64 chunkSize = 64 << 10;

// Reads the export piece by piece on a worker thread; used by one thread at a time.
class EnexReader {
public:
    EnexReader(QString path, QString source, FileOpener open)
        : path_(std::move(path)), open_(std::move(open)), parser_(std::move(source)) {}

    struct Step {
        std::vector<Utf8Note> notes; // a full batch, or the rest at the end
        bool finished = false;
    };

    Step next() {
        if (!file_) {
            openFile();
        }
        while (parser_.pending() < batchSize && !ended_) {
            const qint64 got = file_->read(chunk_.data(), chunkSize);
            if (got < 0) {
                fail();
            }
            if (got == 0) {
                parser_.finish();
                ended_ = true;
                break;
            }
            parser_.feed(chunk_.data(), got);
        }
        Step step;
        step.notes = parser_.take(batchSize);
        step.finished = ended_ && parser_.pending() == 0;
        return step;
    }

private:
    void openFile() {
        if (open_) {
            file_ = open_(path_);
            return;
        }
        // outside the root: a caller without an opener names a file of its own choosing
        file_ = std::make_unique<QFile>(path_);
        if (!file_->open(QIODevice::ReadOnly)) {
            fail();
        }
    }

    [[noreturn]] void fail() {
        throw FileSystemError(QStringLiteral("파일을 읽을 수 없습니다: %1 (%2)").arg(file_->fileName(), file_->errorString()));
    }

    QString path_;
    FileOpener open_;
    std::unique_ptr<QFile> file_;
    EnexParser parser_;
    std::vector<char> chunk_ = std::vector<char>(chunkSize);
    bool ended_ = false;
};

} // namespace

namespace {

// Removes the source's hidden rows, one batch per job, so that no request waits behind all of them.
QCoro::Task<void> removeHidden(AppDatabase db, QString source) {
    auto batch = [source](Connection& c) { return c.removeHiddenBatch(source, batchSize); };
    while (co_await db.write(batch)) {
    }
}

// The staged rows take the place of the source's rows, in one short job.
QCoro::Task<void> swapIn(AppDatabase db, QString source, int count) {
    auto swap = [source, count](Connection& c) {
        Transaction tx(c);
        // Another instance that opened the file meanwhile removed them as a crash's leftovers.
        if (c.stagedRows(source) != count) {
            throw DatabaseError(QStringLiteral("가져오던 노트가 사라졌습니다: %1").arg(source));
        }
        c.swapIn(source);
        tx.commit();
    };
    return db.write(std::move(swap));
}

} // namespace

QCoro::Task<int> importEnex(AppDatabase db, QString file, std::function<void(int)> onProgress,
                            std::optional<QString> sourcePath, FileOpener open) {
    const QString source = sourcePath.value_or(platform::pathRules().basename(file));
    // The batches are staged, hidden from every request, and take the place of the source's notes
    // at the end: the file's notes change all at once, and no job holds the lock for more than one
    // batch.
    auto begin = [source](Connection& c) { c.beginStaging(source); };
    co_await db.write(std::move(begin));
    auto reader = std::make_shared<EnexReader>(file, source, std::move(open));
    auto read = [reader] { return reader->next(); };
    // One batch is read ahead while the previous one is written; memory stays at two batches.
    std::optional<QCoro::Task<EnexReader::Step>> ahead = offThread(read);
    int count = 0;
    std::exception_ptr failure;
    try {
        while (ahead) {
            EnexReader::Step step = co_await *std::exchange(ahead, std::nullopt);
            if (!step.finished) {
                ahead = offThread(read);
            }
            const bool fullBatch = step.notes.size() == batchSize;
            if (!step.notes.empty()) {
                count += static_cast<int>(step.notes.size());
                co_await db.insertUtf8Notes(std::move(step.notes));
                steps::reached("enex.batch");
            }
            if (fullBatch && onProgress) {
                onProgress(count);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (ahead) {
        try {
            co_await *std::exchange(ahead, std::nullopt); // never left running unowned
        } catch (...) {
            // The first failure is the one to report.
        }
    }
    if (!failure) {
        try {
            co_await swapIn(db, source, count);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // What is hidden goes: the staged rows after a failure, else the replaced ones. A failure to
    // remove them leaves them to the next opening.
    try {
        co_await removeHidden(db, source);
    } catch (const std::exception&) {
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (onProgress) {
        onProgress(count);
    }
    co_return count;
}

} // namespace quorvia

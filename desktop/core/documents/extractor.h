#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class QProcess;

namespace quorvia {

// What the helper gave for one document: its text, or the reason it could not be read.
struct Extraction {
    QString text;
    std::optional<int> pages;
    bool truncated = false;
    bool partial = false; // only a part could be read (a damaged HWP's preview text)
    // Scanned pages left for a read that recognizes them (`extract` with `recognize`).
    int unrecognizedPages = 0;
    QString failure; // empty when read
    // "size:modified-micros" of the bytes the helper read, as the index stores it; empty when
    // nothing was opened.
    QString stamp;
};

// The stamp of a file's status, as the index keeps it.
QString changeStamp(qint64 size, qint64 modifiedMicros);
// The size a stamp records, or nothing for an empty or foreign one.
std::optional<qint64> stampedSize(const QString& stamp);

// "시간 안에 읽지 못했습니다"
QString timedOutReason();

// Reads documents below a root through the helper process (quorvia-extract), one at a time,
// blocking the calling thread, which must be the same for every call and outlive the helper (the
// helper ends with it). The helper holds the root open and opens each file from it itself, no
// link followed. The helper starts at the first file and again after it ended; a file that
// takes longer than the time limit ends it, and so does an answer that is not the one asked for.
// A helper that ends without answering costs only the file in hand, which a new helper reads
// once more before it is called damaged.
class DocumentExtractor {
public:
    DocumentExtractor(QString program, QString root, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~DocumentExtractor();
    DocumentExtractor(const DocumentExtractor&) = delete;
    DocumentExtractor& operator=(const DocumentExtractor&) = delete;

    // The file `relative` below the root ('/' between names). `stop` is looked at while it
    // waits: once set, the read ends and nothing is returned. `recognize`: the number of scanned
    // pages an earlier read left, to be read now by character recognition, each in the time limit.
    std::optional<Extraction> extract(const QString& relative, const std::atomic<bool>* stop = nullptr,
                                      int recognize = 0);
    // The helper beside the running executable, unless another was set (tests run from elsewhere).
    static QString defaultProgram();
    static void setDefaultProgram(const QString& program);
    // The running helper's process id, or 0.
    qint64 helperProcessId() const;

private:
    struct Attempt {
        std::optional<Extraction> answer;
        bool ended = false; // the helper ended without an answer
    };
    Attempt attempt(const QString& relative, const std::atomic<bool>* stop, int recognize);
    void start();
    void end();

    QString program_;
    QString root_;
    std::chrono::milliseconds timeout_;
    quint64 lastId_ = 0;
    std::unique_ptr<QProcess> process_;
    QByteArray pending_; // output after the last whole line
};

} // namespace quorvia

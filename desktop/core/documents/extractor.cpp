#include "documents/extractor.h"

#include "platform/platform.h"
#include "steps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quorvia {

QString timedOutReason() { return QStringLiteral("시간 안에 읽지 못했습니다"); }

QString changeStamp(qint64 size, qint64 modifiedMicros) { return QStringLiteral("%1:%2").arg(size).arg(modifiedMicros); }

std::optional<qint64> stampedSize(const QString& stamp) {
    bool ok = false;
    const qint64 size = stamp.section(u':', 0, 0).toLongLong(&ok);
    return ok ? std::optional(size) : std::nullopt;
}

DocumentExtractor::DocumentExtractor(QString program, QString root, std::chrono::milliseconds timeout)
    : program_(std::move(program)), root_(std::move(root)), timeout_(timeout) {}

DocumentExtractor::~DocumentExtractor() { end(); }

namespace {

QString& programOverride() {
    static QString program;
    return program;
}

} // namespace

QString DocumentExtractor::defaultProgram() {
    if (!programOverride().isEmpty()) {
        return programOverride();
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quorvia-extract") + platform::executableSuffix();
}

void DocumentExtractor::setDefaultProgram(const QString& program) { programOverride() = program; }

void DocumentExtractor::start() {
    process_ = std::make_unique<QProcess>();
    process_->setProgram(program_);
    process_->setArguments({root_});
    // Its complaints about broken files are of no use; a full pipe would stall it.
    process_->setStandardErrorFile(QProcess::nullDevice());
    // Character recognition on one thread: it works behind everything else, not on every core.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process_->setProcessEnvironment(environment);
    platform::bindChildToProcess(*process_);
    process_->start();
    pending_.clear();
}

void DocumentExtractor::end() {
    if (process_) {
        process_->kill();
        process_->waitForFinished(5000);
        process_.reset();
    }
}

namespace {

QString unreadableAnswer() { return QStringLiteral("손상된 문서입니다: 읽은 결과를 알아볼 수 없습니다"); }

// The answer to request `id`; nothing when the line is no such answer.
// `ends`: the helper ends after this answer (its memory limit was reached).
std::optional<Extraction> answerTo(quint64 id, const QByteArray& line, bool& ends) {
    const auto reply = nlohmann::json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    if (!reply.is_object() || !reply.contains("id") || !reply["id"].is_number_unsigned() ||
        reply["id"].get<quint64>() != id) {
        return std::nullopt;
    }
    Extraction out;
    ends = reply.value("ends", false);
    if (reply.contains("stamp") && reply["stamp"].is_string()) {
        out.stamp = QString::fromStdString(reply["stamp"].get<std::string>());
    }
    if (reply.contains("failure")) {
        out.failure = reply["failure"].is_string() ? QString::fromStdString(reply["failure"].get<std::string>())
                                                   : unreadableAnswer();
        return out;
    }
    if (!reply.contains("text") || !reply["text"].is_string()) {
        return std::nullopt;
    }
    out.text = QString::fromStdString(reply["text"].get<std::string>());
    if (reply.contains("pages") && reply["pages"].is_number_integer()) {
        out.pages = reply["pages"].get<int>();
    }
    out.truncated = reply.value("truncated", false);
    out.partial = reply.value("partial", false);
    if (reply.contains("recognize") && reply["recognize"].is_number_integer()) {
        out.unrecognizedPages = std::max(reply["recognize"].get<int>(), 0);
    }
    return out;
}

} // namespace

std::optional<Extraction> DocumentExtractor::extract(const QString& relative, const std::atomic<bool>* stop,
                                                     int recognize) {
    // A helper that ends without an answer may have ended for another reason (killed, or the
    // end of the file before, written to as it went): a new one reads the file once more.
    Attempt first = attempt(relative, stop, recognize);
    if (!first.ended) {
        return std::move(first.answer);
    }
    Attempt second = attempt(relative, stop, recognize);
    return std::move(second.answer);
}

qint64 DocumentExtractor::helperProcessId() const {
    return process_ && process_->state() != QProcess::NotRunning ? process_->processId() : 0;
}

DocumentExtractor::Attempt DocumentExtractor::attempt(const QString& relative, const std::atomic<bool>* stop,
                                                      int recognize) {
    if (!process_ || process_->state() == QProcess::NotRunning) {
        start();
    }
    if (!process_->waitForStarted(10000)) {
        const QString why = process_->errorString();
        end();
        return {Extraction{.failure = QStringLiteral("%1을(를) 시작할 수 없습니다: %2").arg(program_, why)}};
    }
    const quint64 id = ++lastId_;
    // One line whatever the name holds: JSON writes a line break inside a string as "\n".
    nlohmann::json request{{"id", id}, {"path", relative.toStdString()}};
    if (recognize > 0) {
        request["recognize"] = true;
    }
    // Each scanned page has the time of a document.
    const qint64 limit = timeout_.count() * (1 + recognize);
    steps::reached("documents.request");
    process_->write(QByteArray::fromStdString(request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) + '\n');
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (const qsizetype lineEnd = pending_.indexOf('\n'); lineEnd >= 0) {
            const QByteArray line = pending_.left(lineEnd);
            pending_.remove(0, lineEnd + 1);
            bool ends = false;
            std::optional<Extraction> out = answerTo(id, line, ends);
            if (!out) {
                // A helper that answers something else can't be trusted with the next file either.
                end();
                return {Extraction{.failure = unreadableAnswer()}};
            }
            if (ends) {
                end(); // it said so: the next file is not written to a helper on its way out
            }
            return {std::move(out)};
        }
        if (stop && stop->load()) {
            end();
            return {std::nullopt};
        }
        const qint64 left = limit - clock.elapsed();
        if (left <= 0) {
            end();
            return {Extraction{.failure = timedOutReason()}};
        }
        // Short waits: a stop is noticed soon.
        if (process_->waitForReadyRead(static_cast<int>(qMin<qint64>(left, 100)))) {
            pending_ += process_->readAllStandardOutput();
        } else if (process_->state() == QProcess::NotRunning) {
            pending_ += process_->readAllStandardOutput();
            if (pending_.contains('\n')) {
                continue; // its last answer, said before it ended
            }
            const bool crashed = process_->exitStatus() == QProcess::CrashExit;
            const int code = process_->exitCode();
            end();
            return {Extraction{.failure = crashed ? QStringLiteral("손상된 문서입니다: 읽는 중 멈췄습니다")
                                                  : QStringLiteral("손상된 문서입니다: 읽는 중 끝났습니다 (%1)").arg(code)},
                    true};
        }
    }
}

} // namespace quorvia

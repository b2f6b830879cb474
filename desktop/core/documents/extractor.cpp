#include "documents/extractor.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <nlohmann/json.hpp>

namespace quorvia {

QString timedOutReason() { return QStringLiteral("시간 안에 읽지 못했습니다"); }

DocumentExtractor::DocumentExtractor(QString program, std::chrono::milliseconds timeout)
    : program_(std::move(program)), timeout_(timeout) {}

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
    // Its complaints about broken files are of no use; a full pipe would stall it.
    process_->setStandardErrorFile(QProcess::nullDevice());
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

std::optional<Extraction> DocumentExtractor::extract(const QString& path, const std::atomic<bool>* stop) {
    if (!process_ || process_->state() == QProcess::NotRunning) {
        start();
    }
    if (!process_->waitForStarted(10000)) {
        const QString why = process_->errorString();
        end();
        return Extraction{.failure = QStringLiteral("%1을(를) 시작할 수 없습니다: %2").arg(program_, why)};
    }
    process_->write(path.toUtf8() + '\n');
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (const qsizetype end = pending_.indexOf('\n'); end >= 0) {
            const QByteArray line = pending_.left(end);
            pending_.remove(0, end + 1);
            Extraction out;
            const auto reply = nlohmann::json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
            if (!reply.is_object()) {
                out.failure = QStringLiteral("손상된 문서입니다: 읽은 결과를 알아볼 수 없습니다");
            } else if (reply.contains("failure")) {
                out.failure = QString::fromStdString(reply.value("failure", std::string()));
            } else {
                out.text = QString::fromStdString(reply.value("text", std::string()));
                if (reply.contains("pages") && reply["pages"].is_number_integer()) {
                    out.pages = reply["pages"].get<int>();
                }
                out.truncated = reply.value("truncated", false);
            }
            return out;
        }
        if (stop && stop->load()) {
            end();
            return std::nullopt;
        }
        const qint64 left = timeout_.count() - clock.elapsed();
        if (left <= 0) {
            end();
            return Extraction{.failure = timedOutReason()};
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
            return Extraction{.failure = crashed ? QStringLiteral("손상된 문서입니다: 읽는 중 멈췄습니다")
                                                 : QStringLiteral("손상된 문서입니다: 읽는 중 끝났습니다 (%1)").arg(code)};
        }
    }
}

} // namespace quorvia

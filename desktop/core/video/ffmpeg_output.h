#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <functional>

namespace quorvia {

// What a running FFmpeg writes: on standard output the lines of "-progress pipe:1", whose
// out_time_us becomes the finished fraction of the expected seconds; on standard error its
// messages, kept until they pass 16000 characters.
class FfmpegOutput {
public:
    FfmpegOutput(std::function<void(double)> onFraction, double expectedSeconds);

    void readOutput(const QByteArray& piece);
    void readErrors(const QByteArray& piece);
    const QString& errors() const { return errors_; }

private:
    std::function<void(double)> onFraction_;
    double expected_;
    QStringDecoder outDecoder_{QStringDecoder::Utf8};
    QStringDecoder errDecoder_{QStringDecoder::Utf8};
    QString pending_; // the unfinished last line of standard output
    QString errors_;
};

} // namespace quorvia

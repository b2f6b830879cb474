#include "video/ffmpeg_output.h"

#include <algorithm>

namespace quorvia {

FfmpegOutput::FfmpegOutput(std::function<void(double)> onFraction, double expectedSeconds)
    : onFraction_(std::move(onFraction)), expected_(expectedSeconds) {}

void FfmpegOutput::readOutput(const QByteArray& piece) {
    pending_ += outDecoder_.decode(piece);
    qsizetype end;
    while ((end = pending_.indexOf(u'\n')) >= 0) {
        const QString line = pending_.left(end).trimmed();
        pending_.remove(0, end + 1);
        if (!line.startsWith(QStringLiteral("out_time_us="))) {
            continue;
        }
        bool ok = false;
        const double micros = line.mid(12).toDouble(&ok);
        if (ok && onFraction_) {
            onFraction_(std::clamp(micros / 1e6 / expected_, 0.0, 1.0));
        }
    }
}

void FfmpegOutput::readErrors(const QByteArray& piece) {
    const QString text = errDecoder_.decode(piece);
    if (errors_.size() < 16000) {
        errors_ += text;
    }
}

} // namespace quorvia

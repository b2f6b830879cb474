#pragma once

// Cases that the video tools must pass on Windows and on POSIX alike: run with FFmpeg scripts by
// test_video, and with the stand-in executables under Wine by tests/wine/test_merge_windows.

#include <QStringList>
#include <QTest>

namespace quorvia::cases {

// The graphics cards' encoders FFmpeg lists (h264_amf, h264_nvenc, h264_qsv and libx264), which
// one of them works, the encoder chosen and the ones tried, in order.
inline void encoderTrials() {
    QTest::addColumn<QString>("working");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("tried");
    QTest::newRow("none works") << "" << "libx264" << QStringList{"h264_nvenc", "h264_qsv", "h264_amf"};
    QTest::newRow("Quick Sync") << "h264_qsv" << "h264_qsv" << QStringList{"h264_nvenc", "h264_qsv"};
    QTest::newRow("AMF") << "h264_amf" << "h264_amf" << QStringList{"h264_nvenc", "h264_qsv", "h264_amf"};
}

} // namespace quorvia::cases

#include "video/media_probe.h"

#include "errors.h"

#include <cmath>

namespace quorvia::media_probe {

const Json& member(const Json& object, const char* name) {
    static const Json null;
    if (!object.is_object()) {
        return null;
    }
    const auto it = object.find(name);
    return it == object.end() ? null : *it;
}

const Json& streams(const Json& probe) {
    const Json& list = member(probe, "streams");
    if (!list.is_array()) {
        throw FormatError(QStringLiteral("ffprobe의 출력에 streams 목록이 없습니다."));
    }
    return list;
}

bool hasStream(const Json& probe, const char* type) {
    for (const Json& stream : streams(probe)) {
        if (member(stream, "codec_type") == type) {
            return true;
        }
    }
    return false;
}

const Json& firstVideo(const Json& probe) {
    for (const Json& stream : streams(probe)) {
        if (member(stream, "codec_type") == "video") {
            return stream;
        }
    }
    return member(probe, "-");
}

double duration(const Json& probe) {
    const Json& text = member(member(probe, "format"), "duration");
    bool ok = false;
    const double value = text.is_string() ? fromUtf8(text.get<std::string>()).toDouble(&ok) : 0;
    if (!ok) {
        throw FormatError(QStringLiteral("ffprobe가 재생 시간을 알려 주지 않았습니다."));
    }
    // Progress divides by it: a length of zero (or NaN) would make every fraction meaningless.
    if (!(value > 0) || !std::isfinite(value)) {
        throw FormatError(QStringLiteral("재생 시간이 없는 영상입니다 (ffprobe: %1초).").arg(fromUtf8(text.get<std::string>())));
    }
    return value;
}

int evenDimension(const Json& value) {
    if (!value.is_number_integer()) {
        throw FormatError(QStringLiteral("ffprobe가 영상 크기를 알려 주지 않았습니다."));
    }
    const long long n = value.get<long long>();
    return static_cast<int>(n - n % 2);
}

int rotation(const Json& stream) {
    const Json& list = member(stream, "side_data_list");
    if (list.is_array()) {
        for (const Json& entry : list) {
            const Json& degrees = member(entry, "rotation");
            if (degrees.is_number()) {
                const int whole = static_cast<int>(std::lround(degrees.get<double>()));
                return ((whole % 360) + 360) % 360;
            }
        }
    }
    return 0;
}

QSize shownSize(const Json& stream) {
    const int width = evenDimension(member(stream, "width"));
    const int height = evenDimension(member(stream, "height"));
    const int turned = rotation(stream);
    return turned == 90 || turned == 270 ? QSize(height, width) : QSize(width, height);
}

namespace {

double rational(const Json& text) {
    if (!text.is_string()) {
        return 0;
    }
    const QString value = fromUtf8(text.get<std::string>());
    bool numberOk = false;
    bool divisorOk = false;
    const double number = value.section(u'/', 0, 0).toDouble(&numberOk);
    const double divisor = value.contains(u'/') ? value.section(u'/', 1, 1).toDouble(&divisorOk) : 1;
    if (!value.contains(u'/')) {
        divisorOk = true;
    }
    return numberOk && divisorOk && divisor > 0 && std::isfinite(number / divisor) ? number / divisor : 0;
}

// The stream's entry of `probe`: the first of its type, or null.
const Json& firstOf(const Json& probe, const char* type) {
    for (const Json& stream : streams(probe)) {
        if (member(stream, "codec_type") == type) {
            return stream;
        }
    }
    return member(probe, "-");
}

bool equalFields(const Json& a, const Json& b, std::initializer_list<const char*> fields) {
    for (const char* field : fields) {
        if (member(a, field) != member(b, field)) {
            return false;
        }
    }
    return true;
}

// The types of all streams in order: the concatenation maps streams by their index.
Json layout(const Json& probe) {
    Json types = Json::array();
    for (const Json& stream : streams(probe)) {
        types.push_back(member(stream, "codec_type"));
    }
    return types;
}

} // namespace

QString frameRate(const Json& stream) {
    for (const char* field : {"avg_frame_rate", "r_frame_rate"}) {
        const double rate = rational(member(stream, field));
        if (rate > 60) {
            return QStringLiteral("60");
        }
        if (rate >= 1) {
            return fromUtf8(member(stream, field).get<std::string>());
        }
    }
    return QStringLiteral("30");
}

QString copyBlocker(const Json& first, const Json& other) {
    const Json& video = firstOf(other, "video");
    const Json& audio = firstOf(other, "audio");
    const Json& firstVideo = firstOf(first, "video");
    const Json& firstAudio = firstOf(first, "audio");
    const Json& codec = member(video, "codec_name");
    if (codec != "h264" && codec != "hevc") {
        return QStringLiteral("그대로 이을 수 없는 코덱입니다");
    }
    if (!audio.is_null() && member(audio, "codec_name") != "aac") {
        return QStringLiteral("그대로 이을 수 없는 오디오입니다");
    }
    if (layout(first) != layout(other)) {
        return audio.is_null() != firstAudio.is_null() ? QStringLiteral("오디오 유무가 다릅니다")
                                                       : QStringLiteral("스트림 구성이 다릅니다");
    }
    if (!equalFields(firstVideo, video, {"codec_name", "codec_tag_string"})) {
        return QStringLiteral("코덱이 다릅니다");
    }
    if (!equalFields(firstVideo, video, {"width", "height", "coded_width", "coded_height", "sample_aspect_ratio"})) {
        return QStringLiteral("해상도가 다릅니다");
    }
    if (rotation(firstVideo) != rotation(video)) {
        return QStringLiteral("화면 방향이 다릅니다");
    }
    if (!equalFields(firstVideo, video, {"profile", "level", "pix_fmt", "extradata"})) {
        return QStringLiteral("인코딩 설정이 다릅니다");
    }
    if (!equalFields(firstVideo, video, {"color_space", "color_range", "color_transfer", "color_primaries"})) {
        return QStringLiteral("색 정보가 다릅니다");
    }
    if (!equalFields(firstVideo, video, {"time_base"})) {
        return QStringLiteral("시간 단위가 다릅니다");
    }
    if (!equalFields(firstAudio, audio,
                     {"codec_name", "profile", "sample_rate", "channels", "channel_layout", "extradata", "time_base"})) {
        return QStringLiteral("오디오 형식이 다릅니다");
    }
    return QString();
}

QString signature(const Json& probe) {
    // What a concatenation by stream copy needs equal; not the average frame rate, which differs
    // between any two recordings of one camera (a dropped frame).
    static const char* const fields[] = {"codec_type",     "codec_name",      "codec_tag_string", "profile",
                                         "level",          "width",           "height",           "coded_width",
                                         "coded_height",   "pix_fmt",         "time_base",        "sample_aspect_ratio",
                                         "sample_rate",    "channels",        "channel_layout",   "extradata",
                                         "color_space",    "color_range",     "color_transfer",   "color_primaries"};
    Json list = Json::array();
    for (const Json& stream : streams(probe)) {
        Json entry = Json::object();
        for (const char* field : fields) {
            entry[field] = member(stream, field);
        }
        entry["rotation"] = rotation(stream);
        list.push_back(std::move(entry));
    }
    return fromUtf8(list.dump());
}

} // namespace quorvia::media_probe

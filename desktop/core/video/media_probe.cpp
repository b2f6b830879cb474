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

QString signature(const Json& probe) {
    static const char* const fields[] = {"codec_type",  "codec_name",      "profile",        "level",
                                         "width",       "height",          "pix_fmt",        "r_frame_rate",
                                         "avg_frame_rate", "time_base",    "sample_aspect_ratio", "sample_rate",
                                         "channels",    "channel_layout",  "extradata",      "side_data_list",
                                         "color_space", "color_range",     "color_transfer", "color_primaries"};
    Json list = Json::array();
    for (const Json& stream : streams(probe)) {
        Json entry = Json::object();
        for (const char* field : fields) {
            entry[field] = member(stream, field);
        }
        list.push_back(std::move(entry));
    }
    return fromUtf8(list.dump());
}

} // namespace quorvia::media_probe

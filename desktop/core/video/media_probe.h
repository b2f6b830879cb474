#pragma once

#include "json_file.h"

#include <QString>

// Reading ffprobe's JSON description of a media file ("-show_streams -show_format -show_data").
namespace quorvia::media_probe {

// The member `name` of an object; null when it is missing or `object` is no object.
const Json& member(const Json& object, const char* name);
// The list of streams; a FormatError when there is none.
const Json& streams(const Json& probe);
// Is there a stream of this codec type ("video", "audio").
bool hasStream(const Json& probe, const char* type);
// The first video stream; null when there is none.
const Json& firstVideo(const Json& probe);
// The container's duration in seconds; a FormatError when it is missing or not above zero.
double duration(const Json& probe);
// A width or height rounded down to an even number, as H.264 in 4:2:0 requires.
int evenDimension(const Json& value);
// Twenty stream parameters per stream, as compact JSON; equal texts mean alike files.
QString signature(const Json& probe);

} // namespace quorvia::media_probe

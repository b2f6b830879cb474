#pragma once

#include "json_file.h"

#include <QSize>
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
// The display rotation of a stream in degrees (0, 90, 180 or 270), from its display matrix.
int rotation(const Json& stream);
// The size a video stream is shown at: its stored size (rounded down to even), turned by a
// rotation of 90 or 270 degrees, as FFmpeg decodes it (autorotate).
QSize shownSize(const Json& stream);
// The frame rate to re-encode a video stream at, as FFmpeg's rational text: its average rate (or
// its base rate), at most 60; 30 when it tells none.
QString frameRate(const Json& stream);
// Why `other` can't be joined after `first` by stream copy, in a few words for the user; empty
// when it can (H.264 or HEVC with AAC or no audio, alike in all a concatenation needs). Compare a
// file with itself to learn whether it can be copied at all.
QString copyBlocker(const Json& first, const Json& other);
// What a concatenation needs equal, per stream, as compact JSON; equal texts mean alike files.
QString signature(const Json& probe);

} // namespace quorvia::media_probe

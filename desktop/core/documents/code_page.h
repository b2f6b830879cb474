#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace quorvia {

// Text of the older Windows formats (Word 6/95, BIFF, PowerPoint's 8-bit atoms, RTF) in the
// ANSI code page it was written in: 949 for Korean, 1252 for Western, and so on. Raises
// `UnreadableDocument` when the system has no converter for Korean.
QString decodeCodePage(QByteArrayView bytes, int codePage);

// The ANSI code page of a Windows language id (LCID), 1252 when it is not known.
int codePageOfLanguage(uint16_t lid);

// The code page of a font's character set (RTF's \fcharset, a LOGFONT's lfCharSet), or 0 when
// the set says nothing about one (default, symbol).
int codePageOfCharset(int charset);

} // namespace quorvia

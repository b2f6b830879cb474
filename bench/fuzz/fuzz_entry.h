// What the document readers' fuzz targets share: the input as bytes, and an unreadable document
// taken as an answer (anything else that escapes, or a sanitizer's report, is a finding).
#pragma once

#include "documents/document_text.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// The whole input to one reader.
template <typename Read>
int readWhole(const uint8_t* data, size_t size, Read read) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        read(bytes);
    } catch (const quorvia::UnreadableDocument&) {
    }
    return 0;
}

// The first byte chooses what is read (a whole file or one part of it alone); the rest is read.
template <typename Read>
int readChosen(const uint8_t* data, size_t size, Read read) {
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    try {
        read(data[0], bytes);
    } catch (const quorvia::UnreadableDocument&) {
    }
    return 0;
}

} // namespace fuzz

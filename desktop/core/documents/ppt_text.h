#pragma once

#include "documents/document_text.h"

#include <QByteArray>

namespace quorvia {

// The text of a PowerPoint 97–2003 presentation (a compound file) held in memory: the text
// atoms of its PowerPoint Document stream in stream order, which is the slides' order in the
// files PowerPoint and LibreOffice write whole (the outline text, then each slide's text boxes
// and its notes). The masters' placeholder text is left out.
DocumentText pptText(const QByteArray& file);

// The same from the PowerPoint Document stream's records.
void presentationText(const QByteArray& stream, TextSink& sink);

} // namespace quorvia

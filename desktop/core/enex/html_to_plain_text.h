#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace quorvia {

// The markup body of a note as plain text. The rules, applied one after another to the whole
// text: remove "<?xml ...?>", then "<!doctype ...>" (any case), then replace the tags of line
// ends ("<br", "</p", "</div", "</li", "</tr", "</h1".."</h6", any case) by "\n", then remove
// every other tag; decode the common entities ("&amp;" last); collapse three or more line
// ends into two; trim.
QString htmlToPlainText(const QString& html);
// The same over UTF-8, appended to `out` in one pass over the bytes.
void appendPlainText(std::string& out, std::string_view html);

} // namespace quorvia

// quorvia-extract: reads documents for the app, one at a time, apart from it. A file can make a
// parser crash, spin or eat memory; here that ends this process, never the app.
//   quorvia-extract ROOT
//     holds the folder ROOT open and reads the files below it that it is asked for, each opened
//     from the held folder one name at a time, no link followed.
//     stdin:  one JSON object per line: {"id", "path"}, the path relative to ROOT, '/' between names;
//             "recognize": true to read scanned pages by character recognition
//     stdout: one JSON object per line for each, with its id and the stamp of the bytes read
//             ("size:modified-micros", when the file was opened): {"text", "pages", "truncated", "partial"}
//             or {"failure"}; "recognize": N when N scanned pages wait for a request that recognizes;
//             "ends": true when the process ends after it (its memory limit)
//   quorvia-extract --text FILE   prints the text of one file, scanned pages recognized (or its
//                                 failure, exit code 1)
#include "documents/document_text.h"
#include "documents/extractor.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QFile>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <new>
#include <string>

using quorvia::DocumentText;
namespace platform = quorvia::platform;

namespace {

// Room for a large document and the libraries; a bomb meets the limit instead of the machine's.
constexpr qint64 memoryLimit = 1024LL * 1024 * 1024;

// The text of `relative` below `root`, with the stamp of what was read.
nlohmann::json read(const platform::Folder& root, const QString& relative, bool recognize) {
    nlohmann::json reply = nlohmann::json::object();
    try {
        const std::unique_ptr<QFile> file = root.openFile(relative);
        const platform::FileStatus status = platform::fileStatus(*file);
        reply["stamp"] = quorvia::changeStamp(status.size, status.modifiedMicros).toStdString();
        const DocumentText document = quorvia::readDocument(*file, relative, recognize);
        reply["text"] = document.text.toStdString();
        if (document.pages) {
            reply["pages"] = *document.pages;
        }
        reply["truncated"] = document.truncated;
        if (document.partial) {
            reply["partial"] = true;
        }
        if (document.unrecognizedPages > 0) {
            reply["recognize"] = document.unrecognizedPages;
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        reply.erase("text");
        reply["failure"] = e.what();
    }
    return reply;
}

void write(const nlohmann::json& reply) {
    // Text that is not valid UTF-16 comes out with replacement characters, never as an error.
    const std::string line = reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int printText(const QString& path) {
    const quorvia::paths::Rules& rules = platform::pathRules();
    const QString full = rules.absolute(path, platform::currentFolder());
    nlohmann::json reply;
    try {
        reply = read(platform::Folder::open(rules.dirname(full)), rules.basename(full), true);
    } catch (const std::exception& e) {
        reply["failure"] = e.what();
    }
    if (reply.contains("failure")) {
        std::fprintf(stderr, "%s\n", reply["failure"].get<std::string>().c_str());
        return 1;
    }
    const std::string text = reply["text"].get<std::string>();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    platform::limitOwnMemory(memoryLimit);
    platform::binaryStandardStreams();
    // Its arguments as the system gave them (on Windows, names beyond the ANSI code page too).
    const QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == u"--text") {
        return printText(arguments[2]);
    }
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: quorvia-extract ROOT | quorvia-extract --text FILE\n");
        return 2;
    }
    std::optional<platform::Folder> root;
    QString rootFailure;
    try {
        root = platform::Folder::open(arguments[1]);
    } catch (const std::exception& e) {
        rootFailure = QString::fromUtf8(e.what());
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto request = nlohmann::json::parse(line, nullptr, false);
        if (!request.is_object() || !request.contains("id") || !request["id"].is_number_unsigned() ||
            !request.contains("path") || !request["path"].is_string()) {
            write({{"failure", "알 수 없는 요청입니다"}});
            continue;
        }
        const quint64 id = request["id"].get<quint64>();
        const bool recognize = request.contains("recognize") && request["recognize"].is_boolean() &&
                               request["recognize"].get<bool>();
        try {
            nlohmann::json reply = root ? read(*root, QString::fromStdString(request["path"].get<std::string>()), recognize)
                                        : nlohmann::json{{"failure", rootFailure.toStdString()}};
            reply["id"] = id;
            write(reply);
        } catch (const std::bad_alloc&) {
            // The memory limit: the answer is said, and the next file gets a fresh process.
            write({{"id", id}, {"failure", "손상된 문서입니다: 메모리 한도를 넘었습니다"}, {"ends", true}});
            return 3;
        }
    }
    return 0;
}

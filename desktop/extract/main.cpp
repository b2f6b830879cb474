// quorvia-extract: reads documents for the app, one at a time, apart from it. A file can make a
// parser crash, spin or eat memory; here that ends this process, never the app.
//   stdin:  one absolute path per line (UTF-8)
//   stdout: one JSON object per line for each: {"text", "pages", "truncated"} or {"failure"}
//   quorvia-extract --text FILE   prints the text of one file (or its failure, exit code 1)
#include "documents/document_text.h"
#include "platform/platform.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <new>
#include <string>

using quorvia::DocumentText;

namespace {

// Room for a large document and the libraries; a bomb meets the limit instead of the machine's.
constexpr qint64 memoryLimit = 1024LL * 1024 * 1024;

nlohmann::json read(const QString& path) {
    nlohmann::json reply = nlohmann::json::object();
    try {
        const DocumentText document = quorvia::readDocument(path);
        reply["text"] = document.text.toStdString();
        if (document.pages) {
            reply["pages"] = *document.pages;
        }
        reply["truncated"] = document.truncated;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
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

} // namespace

int main(int argc, char** argv) {
    quorvia::platform::limitOwnMemory(memoryLimit);
    quorvia::platform::binaryStandardStreams();
    if (argc == 3 && std::string(argv[1]) == "--text") {
        const nlohmann::json reply = read(QString::fromLocal8Bit(argv[2]));
        if (reply.contains("failure")) {
            std::fprintf(stderr, "%s\n", reply["failure"].get<std::string>().c_str());
            return 1;
        }
        const std::string text = reply["text"].get<std::string>();
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        try {
            write(read(QString::fromStdString(line)));
        } catch (const std::bad_alloc&) {
            // The memory limit: the answer is said, and the next file gets a fresh process.
            write({{"failure", "손상된 문서입니다: 메모리 한도를 넘었습니다"}});
            return 3;
        }
    }
    return 0;
}

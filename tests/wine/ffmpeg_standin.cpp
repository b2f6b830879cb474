// A stand-in for ffmpeg.exe and ffprobe.exe (the same source, named by QUORVIA_STANDIN): FFmpeg for
// Windows is not packaged here. It records every command line it receives, exactly as the program
// got it, and answers as the real tools do for the calls a merge makes. Its "videos" are small text
// files ("standin-mp4 duration=1.5"): an encode writes its output with the duration it was given,
// a concat join the sum of the files its list names, so that a merge checks out end to end.
//   QUORVIA_STANDIN_LOG   file that receives one line per run: the arguments, UTF-8, 0x1F between
//   QUORVIA_STANDIN_HOLD  the next ffmpeg run keeps this file open without sharing it and waits for ever
//   QUORVIA_STANDIN_ENCODERS  the encoders "-encoders" lists, separated by spaces (default libx264)
//   QUORVIA_STANDIN_WORKING   the one encoder whose one-frame test succeeds (default none)

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::wstring environment(const wchar_t* name) {
    wchar_t buffer[4096];
    const DWORD size = GetEnvironmentVariableW(name, buffer, 4096);
    return size > 0 && size < 4096 ? std::wstring(buffer, size) : std::wstring();
}

std::string readFile(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// As FFmpeg's runtime opens its output: shared for reading and writing, which a file that we
// hold open for it needs; -n asks for a new file, -y fills one that may exist.
bool writeFile(const std::wstring& path, const std::string& content, bool mustBeNew) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    mustBeNew ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    return written == content.size();
}

// The duration a stand-in video holds; negative when the file is none.
double durationOf(const std::wstring& path) {
    const std::string text = readFile(path);
    const std::string mark = "standin-mp4 duration=";
    if (text.rfind(mark, 0) != 0) {
        return -1;
    }
    return std::strtod(text.c_str() + mark.size(), nullptr);
}

std::string number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    return buffer;
}

void out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int fail(const std::string& message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    return 1;
}

// ffprobe: -version, or the JSON of one file.
int probe(const std::vector<std::wstring>& args) {
    if (args.size() == 1 && args[0] == L"-version") {
        out("ffprobe version stand-in\n");
        return 0;
    }
    const std::wstring& path = args.back();
    const double duration = durationOf(path);
    if (duration < 0) {
        return fail(utf8(path) + ": Invalid data found when processing input");
    }
    out("{\"streams\":[{\"index\":0,\"codec_type\":\"video\",\"codec_name\":\"h264\",\"profile\":\"High\",\"level\":30,"
        "\"width\":320,\"height\":240,\"pix_fmt\":\"yuv420p\",\"r_frame_rate\":\"30/1\",\"time_base\":\"1/15360\"},"
        "{\"index\":1,\"codec_type\":\"audio\",\"codec_name\":\"aac\",\"sample_rate\":\"48000\",\"channels\":2}],"
        "\"format\":{\"duration\":\"" + number(duration) + "\"}}\n");
    return 0;
}

// The paths of a concat list ("file '…'" lines; inside quotes a quote is written '\'').
std::vector<std::wstring> listed(const std::string& list) {
    std::vector<std::wstring> files;
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("file '", 0) != 0 || line.back() != '\'') {
            continue;
        }
        std::string body = line.substr(6, line.size() - 7);
        std::string path;
        for (size_t i = 0; i < body.size(); ++i) {
            if (body.compare(i, 4, "'\\''") == 0) {
                path += '\'';
                i += 3;
            } else {
                path += body[i];
            }
        }
        files.push_back(wide(path));
    }
    return files;
}

int encode(const std::vector<std::wstring>& args) {
    if (args.size() == 2 && args[1] == L"-encoders") {
        std::wstring listed = environment(L"QUORVIA_STANDIN_ENCODERS");
        std::istringstream names(utf8(listed.empty() ? std::wstring(L"libx264") : listed));
        std::string name;
        std::string text = "Encoders:\n";
        while (names >> name) {
            text += " V....D " + name + "              " + name + " H.264 / AVC / MPEG-4 AVC (codec h264)\n";
        }
        out(text);
        return 0;
    }
    // The one-frame test of an encoder: only the working one passes, as on a machine with its card.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == L"-frames:v") {
            for (size_t j = 0; j + 1 < args.size(); ++j) {
                if (args[j] == L"-c:v") {
                    return args[j + 1] == environment(L"QUORVIA_STANDIN_WORKING") ? 0 : fail("Cannot load the encoder's library");
                }
            }
        }
    }
    const std::wstring hold = environment(L"QUORVIA_STANDIN_HOLD");
    if (!hold.empty()) {
        const HANDLE held = CreateFileW(hold.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) {
            return fail("cannot hold " + utf8(hold));
        }
        for (;;) {
            Sleep(1000);
        }
    }
    std::wstring input;
    std::wstring format;
    double duration = -1;
    bool overwrite = false;
    for (size_t i = 0; i < args.size(); ++i) {
        overwrite = overwrite || args[i] == L"-y";
    }
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == L"-i" && input.empty()) {
            input = args[i + 1];
        } else if (args[i] == L"-f" && format.empty()) {
            format = args[i + 1];
        } else if (args[i] == L"-t") {
            duration = std::wcstod(args[i + 1].c_str(), nullptr);
        }
    }
    if (format == L"null") { // decoding a result
        return durationOf(input) < 0 ? fail(utf8(input) + ": Invalid data found when processing input") : 0;
    }
    if (format == L"concat") {
        duration = 0;
        for (const std::wstring& file : listed(readFile(input))) {
            const double part = durationOf(file);
            if (part < 0) {
                return fail("Impossible to open '" + utf8(file) + "'");
            }
            duration += part;
        }
    } else if (duration < 0) {
        duration = durationOf(input);
    }
    if (duration < 0) {
        return fail(utf8(input) + ": No such file or directory");
    }
    const std::wstring& output = args.back();
    if (!writeFile(output, "standin-mp4 duration=" + number(duration), !overwrite)) {
        return fail("File '" + utf8(output) + "' already exists or cannot be written");
    }
    out("out_time_us=" + std::to_string(static_cast<long long>(duration * 1e6)) + "\nprogress=end\n");
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> args(argv + 1, argv + argc);
    const std::wstring log = environment(L"QUORVIA_STANDIN_LOG");
    if (!log.empty()) {
        std::string line = QUORVIA_STANDIN;
        for (const std::wstring& arg : args) {
            line += '\x1f' + utf8(arg);
        }
        line += '\n';
        const HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        CloseHandle(file);
    }
    return std::string(QUORVIA_STANDIN) == "ffprobe" ? probe(args) : encode(args);
}

// Checks of the Windows executable, run under Wine: its utilities in this process, and whole
// runs of Quorvia.exe (beside this program) against the test engine's log.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "utils.h"

namespace {

std::wstring Folder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

const std::wstring kRegistryPersonalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void SetDword(const std::wstring& key, const wchar_t* name, DWORD value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_DWORD, &value, sizeof(value));
}

void DeleteValue(const std::wstring& key, const wchar_t* name) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), name);
}

struct Run {
    DWORD exit_code = 0xFFFFFFFF;
    std::vector<std::string> log;
    std::string error_output;

    bool Has(const std::string& line) const {
        for (const std::string& entry : log) {
            if (entry == line) return true;
        }
        return false;
    }
    std::vector<std::string> Starting(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& entry : log) {
            if (entry.rfind(prefix, 0) == 0) found.push_back(entry.substr(prefix.size()));
        }
        return found;
    }
    size_t IndexOf(const std::string& prefix) const {
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].rfind(prefix, 0) == 0) return i;
        }
        return log.size();
    }
};

std::vector<std::string> ReadLines(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Starts Quorvia.exe with the arguments after its name, standard error into a file, and waits.
Run Start(const std::wstring& arguments, bool refuse = false) {
    const std::wstring folder = Folder();
    const std::wstring log_path = folder + L"engine.log";
    const std::wstring error_path = folder + L"stderr.txt";
    DeleteFileW(log_path.c_str());
    SetEnvironmentVariableW(L"QUORVIA_TEST_ENGINE_LOG", log_path.c_str());
    SetEnvironmentVariableW(L"QUORVIA_TEST_ENGINE_REFUSE", refuse ? L"1" : nullptr);

    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE error_file = CreateFileW(error_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = error_file;
    startup.hStdError = error_file;
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + folder + L"Quorvia.exe\" " + arguments;
    Run run;
    // A process without a console of its parent: the executable must not rely on one.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                        folder.c_str(), &startup, &process)) {
        check::Fail(__FILE__, __LINE__, "Quorvia.exe did not start");
        CloseHandle(error_file);
        return run;
    }
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        check::Fail(__FILE__, __LINE__, "Quorvia.exe did not end within a minute");
        TerminateProcess(process.hProcess, 99);
    }
    GetExitCodeProcess(process.hProcess, &run.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(error_file);
    run.log = ReadLines(log_path);
    std::ifstream error_in(error_path.c_str(), std::ios::binary);
    run.error_output.assign(std::istreambuf_iterator<char>(error_in), std::istreambuf_iterator<char>());
    return run;
}

void PrintLog(const Run& run) {
    for (const std::string& line : run.log) std::printf("  log: %s\n", line.c_str());
}

void TestUtf16ToUtf8() {
    struct Case {
        const wchar_t* input;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, ""},
        {L"", ""},
        {L"plain", "plain"},
        {L"\uD55C\uAE00 \uBB38\uC11C", "\xED\x95\x9C\xEA\xB8\x80 \xEB\xAC\xB8\xEC\x84\x9C"}, // 한글 문서
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {L"a\xD800" L"b", ""},  // lone high surrogate
        {L"a\xDC00", ""},       // lone low surrogate
        {L"\xDC00\xD800", ""},  // pair in the wrong order
    };
    for (const Case& c : cases) {
        CHECK_EQ(Utf16ToUtf8(c.input), c.expected);
    }
    // At most 32767 code units are converted.
    const std::wstring longest(40000, L'x');
    CHECK_EQ(Utf16ToUtf8(longest.c_str()).size(), size_t{32767});
}

void TestTitleBarTheme() {
    const auto dark = [] {
        const std::optional<bool> value = TitleBarDarkMode();
        return value ? (*value ? std::string("dark") : std::string("light")) : std::string("none");
    };
    SetDword(kRegistryPersonalize, L"AppsUseLightTheme", 0);
    CHECK_EQ(dark(), "dark");
    SetDword(kRegistryPersonalize, L"AppsUseLightTheme", 1);
    CHECK_EQ(dark(), "light");
    DeleteValue(kRegistryPersonalize, L"AppsUseLightTheme");
    CHECK_EQ(dark(), "none");
    // Not a 32-bit number: read as missing.
    RegSetKeyValueW(HKEY_CURRENT_USER, kRegistryPersonalize.c_str(), L"AppsUseLightTheme", REG_SZ, L"0", 4);
    CHECK_EQ(dark(), "none");
    DeleteValue(kRegistryPersonalize, L"AppsUseLightTheme");

    // Applying it to a real window goes through for each of the three states.
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    CHECK(window != nullptr);
    for (int value : {0, 1, -1}) {
        if (value < 0) {
            DeleteValue(kRegistryPersonalize, L"AppsUseLightTheme");
        } else {
            SetDword(kRegistryPersonalize, L"AppsUseLightTheme", value);
        }
        ApplyTitleBarTheme(window);
    }
    DestroyWindow(window);
}

// The application's window options on the executable's window: size, centred in the work area,
// title, and the minimum size holding when it is made smaller.
void CheckWindowOptions(const Run& run, unsigned dpi) {
    const std::vector<std::string> work = run.Starting("work area= ");
    const std::vector<std::string> placed = run.Starting("options window= ");
    CHECK(work.size() == 1 && placed.size() == 1);
    if (work.size() == 1 && placed.size() == 1) {
        long wx = 0, wy = 0, ww = 0, wh = 0, x = 0, y = 0, w = 0, h = 0;
        std::sscanf(work[0].c_str(), "%ld %ld %ld %ld", &wx, &wy, &ww, &wh);
        std::sscanf(placed[0].c_str(), "%ld %ld %ld %ld", &x, &y, &w, &h);
        CHECK_EQ(w, static_cast<long>(1280 * (dpi / 96.0)));
        CHECK_EQ(h, static_cast<long>(800 * (dpi / 96.0)));
        CHECK_EQ(x, wx + (ww - w) / 2);
        CHECK_EQ(y, wy + (wh - h) / 2);
        std::ostringstream shrunk;
        shrunk << "shrunk window= " << x << " " << y << " " << static_cast<int>(900 * (dpi / 96.0)) << " "
               << static_cast<int>(600 * (dpi / 96.0));
        CHECK(run.Has(shrunk.str()));
    }
    CHECK(run.Has("title=Quorvia \xEC\xB0\xBD"));
}

// A whole run at the given DPI: geometry, visibility, arguments, plug-ins, exit code.
void TestWindowAt(unsigned dpi) {
    SetDword(L"Control Panel\\Desktop", L"LogPixels", dpi);
    const Run run = Start(L"first \"\uB450 \uBC88\uC9F8\" \"c d\"");
    SetDword(L"Control Panel\\Desktop", L"LogPixels", 96);

    CHECK_EQ(run.exit_code, DWORD{0});
    CHECK_EQ(run.error_output, "");
    CHECK(run.Has("dpi " + std::to_string(dpi)));
    const int scaled_origin = static_cast<int>(10 * (dpi / 96.0));
    const int width = static_cast<int>(1280 * (dpi / 96.0));
    const int height = static_cast<int>(720 * (dpi / 96.0));
    std::ostringstream frame;
    // Hidden, exactly where CreateWindowExW put it, when the first frame is drawn.
    frame << "frame visible=0 window=" << scaled_origin << " " << scaled_origin << " " << width << " " << height;
    CHECK(run.Has(frame.str()));
    CHECK(run.Has("revealed visible=1 show=1")); // SW_SHOWNORMAL
    CHECK(run.Has("project data\\assets|data\\icudtl.dat|data\\app.so|"));
    const std::vector<std::string> expected_arguments{"first", "\xEB\x91\x90 \xEB\xB2\x88\xEC\xA7\xB8", "c d"};
    CHECK(run.Starting("arg ") == expected_arguments);
    // The controller gets the client area, which is smaller than the window by its frame.
    const std::vector<std::string> controller = run.Starting("controller ");
    CHECK_EQ(controller.size(), size_t{1});
    if (controller.size() == 1) {
        int client_width = 0;
        int client_height = 0;
        std::sscanf(controller[0].c_str(), "%d %d", &client_width, &client_height);
        CHECK(client_width > 0 && client_width <= width);
        CHECK(client_height > 0 && client_height < height);
    }
    const std::vector<std::string> plugins{"ScreenInfoPlugin", "UrlLauncherPlugin", "WindowManagerPlugin"};
    CHECK(run.Starting("registrar ") == plugins);
    CHECK(run.Starting("attach ") == plugins);
    // Plug-ins before the content, the callback before the redraw, the frame after both.
    CHECK(run.IndexOf("attach WindowManagerPlugin") < run.IndexOf("next frame callback"));
    CHECK(run.IndexOf("next frame callback") < run.IndexOf("redraw"));
    CHECK(run.IndexOf("redraw") < run.IndexOf("frame "));
    // Shown: the view has the focus, follows the window's size, and the window follows a DPI change.
    CHECK(run.Has("focus on view=1"));
    CHECK(run.Has("after dpi change window= 100 80 1000 700"));
    const std::vector<std::string> client = run.Starting("client= ");
    CHECK(!client.empty() && run.Starting("view= ") == client);
    CHECK(run.IndexOf("reload fonts") < run.log.size());
    CheckWindowOptions(run, dpi);
    // Closing: the engine is offered WM_CLOSE, then the controller goes with the window.
    CHECK(run.IndexOf("offered close") < run.IndexOf("destroy"));
    CHECK_EQ(run.Starting("destroy").size(), size_t{1});
    if (check::failures) PrintLog(run);
}

void TestInvalidArgument() {
    // An unpaired surrogate becomes an empty text; count and order stay.
    const Run run = Start(L"one \xD800 three");
    CHECK_EQ(run.exit_code, DWORD{0});
    const std::vector<std::string> expected{"one", "", "three"};
    CHECK(run.Starting("arg ") == expected);
}

void TestRefusedViewController() {
    // Without a console to attach to, standard error stays where the parent pointed it.
    FreeConsole();
    const Run run = Start(L"", true);
    CHECK_EQ(run.exit_code, DWORD{1});
    CHECK(run.error_output.find("Failed to create view controller.") != std::string::npos);
    CHECK(run.Starting("revealed").empty());
    CHECK(run.Starting("registrar").empty());
    if (check::failures) PrintLog(run);
}

std::wstring VersionString(const std::vector<char>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) {
        return L"(missing)";
    }
    return static_cast<const wchar_t*>(value);
}

std::string Narrow(const std::wstring& text) {
    return Utf16ToUtf8(text.c_str());
}

void TestResources() {
    const std::wstring exe = Folder() + L"Quorvia.exe";
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &handle);
    CHECK(size > 0);
    std::vector<char> block(size);
    CHECK(GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    CHECK(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    if (fixed) {
        CHECK_EQ(fixed->dwFileVersionMS, DWORD{0x00010002});
        CHECK_EQ(fixed->dwFileVersionLS, DWORD{0x00000004});
        CHECK_EQ(fixed->dwProductVersionMS, DWORD{0x00010002});
        CHECK_EQ(fixed->dwProductVersionLS, DWORD{0x00000004});
    }
    const std::map<std::wstring, std::string> strings{
        {L"FileVersion", "1.2.0+4"},   {L"ProductVersion", "1.2.0+4"}, {L"ProductName", "Quorvia"},
        {L"FileDescription", "Quorvia"}, {L"InternalName", "Quorvia"},   {L"OriginalFilename", "Quorvia.exe"},
    };
    for (const auto& [name, expected] : strings) {
        CHECK_EQ(Narrow(VersionString(block, name.c_str())), expected);
    }
    WORD* translation = nullptr;
    CHECK(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                         &length));
    if (translation) {
        CHECK_EQ(translation[0], WORD{0x0409});
        CHECK_EQ(translation[1], WORD{1252});
    }

    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    CHECK(module != nullptr);
    HRSRC icons = FindResourceW(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    CHECK(icons != nullptr);
    if (icons) {
        const auto* directory = static_cast<const WORD*>(LockResource(LoadResource(module, icons)));
        CHECK_EQ(directory[2], WORD{10}); // idReserved, idType, idCount
    }
    HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    CHECK(manifest != nullptr);
    if (manifest) {
        const std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                               SizeofResource(module, manifest));
        for (const char* needle : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<", ">true</longPathAware>",
                                   "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
            CHECK(text.find(needle) != std::string::npos);
        }
    }
    FreeLibrary(module);
}

// With the real Quorvia.exe running (scripts/test-windows.sh): the engine's view sits in the executable's
// window as child windows only, without a caption or frame of their own, and exactly fills its client area.
void TestViewStyles() {
    HWND top = FindWindowW(L"QUORVIA_HOST_WINDOW", nullptr);
    CHECK(top != nullptr);
    if (!top) return;
    RECT client{};
    GetClientRect(top, &client);
    int depth = 0;
    for (HWND child = GetWindow(top, GW_CHILD); child; child = GetWindow(child, GW_CHILD)) {
        ++depth;
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        std::printf("  view window %d: style %08lx\n", depth, static_cast<unsigned long>(style));
        CHECK((style & WS_CHILD) != 0);
        CHECK((style & WS_POPUP) == 0);
        CHECK((style & WS_CAPTION) == 0);
        CHECK((style & WS_THICKFRAME) == 0);
        CHECK(GetAncestor(child, GA_ROOT) == top);
        RECT placed{};
        GetWindowRect(child, &placed);
        MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&placed), 2);
        CHECK_EQ(placed.left, client.left);
        CHECK_EQ(placed.top, client.top);
        CHECK_EQ(placed.right, client.right);
        CHECK_EQ(placed.bottom, client.bottom);
    }
    // The view host and Qt's window of the view.
    CHECK(depth >= 2);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::map<std::wstring, std::function<void()>> tests{
        {L"utf8", TestUtf16ToUtf8},
        {L"theme", TestTitleBarTheme},
        {L"window96", [] { TestWindowAt(96); }},
        {L"window120", [] { TestWindowAt(120); }},
        {L"arguments", TestInvalidArgument},
        {L"refused", TestRefusedViewController},
        {L"resources", TestResources},
        {L"view_styles", TestViewStyles},
    };
    return check::RunNamed(argc, argv, tests);
}

#pragma once

// Cases that the platform layer must pass on Windows and on POSIX alike: run against the POSIX
// side by test_platform, and against the Windows side under Wine by tests/wine/platform_tests.
// Paths are relative, with "/"; each side turns them into its own form.

namespace quorvia::cases {

enum class Kind { None, File, Folder };

// Every lookup runs in a folder that holds "dir/file.txt" and the folder "dir/sub".
struct Lookup {
    const char* row;
    const char* asked;
    Kind posix;   // POSIX file systems compare names as they are
    Kind windows; // Windows compares them without regard to case
};
inline constexpr Lookup lookups[] = {
    {"a file", "dir/file.txt", Kind::File, Kind::File},
    {"a folder", "dir/sub", Kind::Folder, Kind::Folder},
    {"nothing", "dir/none.txt", Kind::None, Kind::None},
    {"below a missing folder", "none/x.txt", Kind::None, Kind::None},
    {"below a file", "dir/file.txt/x", Kind::None, Kind::None},
    {"the file in other case", "DIR/File.TXT", Kind::None, Kind::File},
    {"dot segments", "dir/./sub/../file.txt", Kind::File, Kind::File},
};

// Lookups through a held folder of that same tree, one name at a time from the folder.
enum class Reached { None, File, Folder, Failed, Refused };
struct HeldLookup {
    const char* row;
    const char* asked;
    Reached posix;
    Reached windows;
};
inline constexpr HeldLookup heldLookups[] = {
    {"a file", "dir/file.txt", Reached::File, Reached::File},
    {"a folder", "dir/sub", Reached::Folder, Reached::Folder},
    {"nothing", "dir/none.txt", Reached::None, Reached::None},
    {"below a missing folder", "none/x.txt", Reached::Failed, Reached::Failed},
    {"below a file", "dir/file.txt/x", Reached::Failed, Reached::Failed},
    {"the file in other case", "DIR/File.TXT", Reached::Failed, Reached::File},
    {"a step up", "dir/../dir/file.txt", Reached::Refused, Reached::Refused},
    {"a dot", "dir/./file.txt", Reached::Refused, Reached::Refused},
};

// Where the confinement check finds a path to lead, in that same folder; nullptr: nowhere.
struct Final {
    const char* row;
    const char* asked;
    const char* posix;
    const char* windows; // the name as the disk has it
};
inline constexpr Final finals[] = {
    {"a file", "dir/file.txt", "dir/file.txt", "dir/file.txt"},
    {"dot segments", "dir/sub/./../file.txt", "dir/file.txt", "dir/file.txt"},
    {"other case", "DIR/SUB", nullptr, "dir/sub"},
    {"nothing", "dir/none.txt", nullptr, nullptr},
};

// Calls that create a name and must never replace what has it already.
enum class Call { WriteNew, CopyNew, MoveNoReplace };
enum class Occupant { Nothing, File, Folder };
struct NoOverwrite {
    const char* row;
    Call call;
    Occupant occupant; // what is at the target name before the call
};
inline constexpr NoOverwrite noOverwrites[] = {
    {"write a new file", Call::WriteNew, Occupant::Nothing},
    {"write onto a file", Call::WriteNew, Occupant::File},
    {"write onto a folder", Call::WriteNew, Occupant::Folder},
    {"copy to a new file", Call::CopyNew, Occupant::Nothing},
    {"copy onto a file", Call::CopyNew, Occupant::File},
    {"copy onto a folder", Call::CopyNew, Occupant::Folder},
    {"move to a free name", Call::MoveNoReplace, Occupant::Nothing},
    {"move onto a file", Call::MoveNoReplace, Occupant::File},
    {"move onto a folder", Call::MoveNoReplace, Occupant::Folder},
};
// The content the source (or the written file) holds, and what an occupying file holds.
inline constexpr char newContent[] = "new content";
inline constexpr char oldContent[] = "old content";

// Change notification for entries directly in the watched folder, which holds "old.txt" before
// each change. Each named path must be reported.
enum class Change { CreateFile, ModifyFile, DeleteFile, MoveFile, CreateFolder };
struct Notification {
    const char* row;
    Change change;
    const char* reported[2];
};
inline constexpr Notification notifications[] = {
    {"a file created", Change::CreateFile, {"new.txt", nullptr}},
    {"a file modified", Change::ModifyFile, {"old.txt", nullptr}},
    {"a file deleted", Change::DeleteFile, {"old.txt", nullptr}},
    {"a file moved", Change::MoveFile, {"old.txt", "moved.txt"}},
    {"a folder created", Change::CreateFolder, {"folder", nullptr}},
};

} // namespace quorvia::cases

// POSIX and Windows sides of the platform layer.
#include "platform.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cctype>
#endif

namespace tresk {

namespace {

namespace fs = std::filesystem;

// The path with its directories' links resolved as far as they exist, so that two
// spellings of one place compare equal even before the file is there.
fs::path normalisedPath(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) return path.lexically_normal();
    fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : resolved;
}

}  // namespace

#ifdef _WIN32

std::FILE* openConsoleDevice() { return std::fopen("CON", "wb"); }

bool isPathSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

namespace {

// A file is known by its volume serial number and file index.
bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& first, const BY_HANDLE_FILE_INFORMATION& second) {
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

bool openFileIdentity(std::FILE* file, BY_HANDLE_FILE_INFORMATION& identity) {
    return GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), &identity) != 0;
}

// False when the file cannot be opened to ask.
bool fileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& identity) {
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool known = GetFileInformationByHandle(file, &identity) != 0;
    CloseHandle(file);
    return known;
}

// Windows file names ignore case: x.asc and X.ASC are one file.
std::string foldedPath(const std::string& path) {
    std::string folded = normalisedPath(path).string();
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

}  // namespace

bool namesSameFile(const std::string& input, const std::string& output) {
    BY_HANDLE_FILE_INFORMATION outputIdentity{}, inputIdentity{};
    if (fileIdentity(output, outputIdentity)) {
        return fileIdentity(input, inputIdentity) && sameIdentity(inputIdentity, outputIdentity);
    }
    return foldedPath(input) == foldedPath(output);
}

bool isSameOpenFile(std::FILE* first, std::FILE* second) {
    BY_HANDLE_FILE_INFORMATION firstIdentity{}, secondIdentity{};
    return openFileIdentity(first, firstIdentity) && openFileIdentity(second, secondIdentity) &&
           sameIdentity(firstIdentity, secondIdentity);
}

#else

std::FILE* openConsoleDevice() { return std::fopen("/dev/tty", "wb"); }

bool isPathSeparator(char c) { return c == '/'; }

namespace {

// A file is known by its device and inode numbers.
bool sameInode(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

bool namesSameFile(const std::string& input, const std::string& output) {
    struct stat outputStat {};
    if (stat(output.c_str(), &outputStat) == 0) {
        struct stat inputStat {};
        return stat(input.c_str(), &inputStat) == 0 && sameInode(inputStat, outputStat);
    }
    return normalisedPath(input) == normalisedPath(output);
}

bool isSameOpenFile(std::FILE* first, std::FILE* second) {
    struct stat firstStat {};
    struct stat secondStat {};
    return fstat(fileno(first), &firstStat) == 0 && fstat(fileno(second), &secondStat) == 0 &&
           sameInode(firstStat, secondStat);
}

#endif

bool isDirectory(std::FILE* file) {
    struct stat fileStat {};
    return fstat(fileno(file), &fileStat) == 0 && (fileStat.st_mode & S_IFMT) == S_IFDIR;
}

}  // namespace tresk

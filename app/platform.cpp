// POSIX and Windows sides of the platform layer.
#include "platform.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#define fileno _fileno
#else
#include <unistd.h>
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

// Windows has no inode numbers in stat; the path alone decides here.
bool namesSameFile(const std::string& input, const std::string& output) {
    return normalisedPath(input) == normalisedPath(output);
}

#else

std::FILE* openConsoleDevice() { return std::fopen("/dev/tty", "wb"); }

bool isPathSeparator(char c) { return c == '/'; }

namespace {

// Where a dangling symbolic link would create its file, so that writing through it
// cannot create the input; other paths come back unchanged.
fs::path followDanglingLinks(fs::path path) {
    std::error_code error;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++hops) {
        fs::path target = fs::read_symlink(path, error);
        if (error) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

}  // namespace

bool namesSameFile(const std::string& input, const std::string& output) {
    struct stat outputStat {};
    if (stat(output.c_str(), &outputStat) == 0) {
        struct stat inputStat {};
        return stat(input.c_str(), &inputStat) == 0 && inputStat.st_dev == outputStat.st_dev &&
               inputStat.st_ino == outputStat.st_ino;
    }
    return normalisedPath(input) == normalisedPath(followDanglingLinks(output));
}

#endif

bool isDirectory(std::FILE* file) {
    struct stat fileStat {};
    return fstat(fileno(file), &fileStat) == 0 && (fileStat.st_mode & S_IFMT) == S_IFDIR;
}

}  // namespace tresk

// POSIX and Windows sides of the platform layer.
#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cctype>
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

namespace {

bool isSameOpenFile(std::FILE* first, std::FILE* second) {
    BY_HANDLE_FILE_INFORMATION firstIdentity{}, secondIdentity{};
    return openFileIdentity(first, firstIdentity) && openFileIdentity(second, secondIdentity) &&
           sameIdentity(firstIdentity, secondIdentity);
}

}  // namespace

std::FILE* openInputFile(const std::string& path) {
    // Windows refuses to open a folder as a file, so fopen's failure covers that case.
    return std::fopen(path.c_str(), "rb");
}

std::FILE* openOutputFile(const std::string& path, std::FILE* input) {
    // Not _O_TRUNC: the file is emptied only once it is known not to be the input.
    int descriptor = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return nullptr;
    std::FILE* output = _fdopen(descriptor, "wb");
    if (!output) {
        _close(descriptor);
        return nullptr;
    }
    if (isSameOpenFile(input, output) || _chsize_s(descriptor, 0) != 0) {
        std::fclose(output);
        return nullptr;
    }
    return output;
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

std::FILE* openInputFile(const std::string& path) {
    std::FILE* input = std::fopen(path.c_str(), "rb");
    struct stat inputStat {};
    // POSIX opens a folder for reading; it is no netlist.
    if (input && (fstat(fileno(input), &inputStat) != 0 || S_ISDIR(inputStat.st_mode))) {
        std::fclose(input);
        return nullptr;
    }
    return input;
}

std::FILE* openOutputFile(const std::string& path, std::FILE* input) {
    // Not O_TRUNC: the file is emptied only once it is known not to be the input.
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) return nullptr;
    struct stat inputStat {};
    struct stat outputStat {};
    bool usable = fstat(fileno(input), &inputStat) == 0 && fstat(descriptor, &outputStat) == 0 &&
                  !sameInode(inputStat, outputStat);
    // A device or a pipe has nothing to empty.
    if (usable && S_ISREG(outputStat.st_mode)) usable = ftruncate(descriptor, 0) == 0;
    std::FILE* output = usable ? fdopen(descriptor, "wb") : nullptr;
    if (!output) close(descriptor);
    return output;
}

#endif

}  // namespace tresk

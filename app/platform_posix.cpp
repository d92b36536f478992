// The POSIX side of the platform layer: names are bytes, the console is the controlling terminal.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <system_error>

#include "platform.h"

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

std::FILE* openConsoleDevice() { return std::fopen("/dev/tty", "wb"); }

// A terminal outlives the programs run in it: nothing to wait for.
unsigned long consoleProcessCount() { return 0; }

void waitForEnter() {}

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

std::FILE* openInputFile(const std::string& path, InputRefusal& refusal) {
    std::FILE* input = std::fopen(path.c_str(), "rb");
    if (!input) {
        refusal = errno == ENOENT ? InputRefusal::NotFound : InputRefusal::CannotRead;
        return nullptr;
    }
    struct stat inputStat {};
    // POSIX opens a folder for reading; it is no netlist.
    if (fstat(fileno(input), &inputStat) != 0 || S_ISDIR(inputStat.st_mode)) {
        std::fclose(input);
        refusal = InputRefusal::IsFolder;
        return nullptr;
    }
    refusal = InputRefusal::None;
    return input;
}

bool isRegularFile(std::FILE* file) {
    struct stat fileStat {};
    return fstat(fileno(file), &fileStat) == 0 && S_ISREG(fileStat.st_mode);
}

std::uint64_t regularFileSize(std::FILE* file) {
    struct stat fileStat {};
    if (fstat(fileno(file), &fileStat) != 0 || !S_ISREG(fileStat.st_mode)) return 0;
    return static_cast<std::uint64_t>(fileStat.st_size);
}

bool isStreamName(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    const std::string resolved = normalisedPath(folder.empty() ? fs::path(".") : folder).string() + "/";
    return resolved.rfind("/dev/", 0) == 0 || resolved.rfind("/proc/", 0) == 0;
}

std::FILE* standardInput() { return stdin; }
std::FILE* standardOutput() { return stdout; }
std::FILE* standardError() { return stderr; }

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

namespace {

// The first bytes of the regular file that `descriptor` is open on for writing, read through
// a descriptor of their own; empty when they cannot be read.
std::string firstBytesOf(const std::string& path, const struct stat& written) {
    const int reading = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (reading < 0) return {};
    struct stat readStat {};
    char bytes[kPadsSignatureSize];
    ssize_t count = -1;
    if (fstat(reading, &readStat) == 0 && sameInode(readStat, written)) count = pread(reading, bytes, sizeof bytes, 0);
    close(reading);
    return count > 0 ? std::string(bytes, static_cast<std::size_t>(count)) : std::string();
}

}  // namespace

std::FILE* openOutputFile(const std::string& path, std::FILE* input, OutputRefusal& refusal) {
    refusal = OutputRefusal::CannotWrite;
    // Not O_TRUNC: the file is emptied only once it is known not to be the input.
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) return nullptr;
    struct stat inputStat {};
    struct stat outputStat {};
    bool usable = fstat(fileno(input), &inputStat) == 0 && fstat(descriptor, &outputStat) == 0;
    if (usable && sameInode(inputStat, outputStat)) {
        refusal = OutputRefusal::IsInput;
        usable = false;
    }
    // A device or a pipe has nothing to empty, and neither has a new or empty file: emptying
    // that too would only cost time (on ext4 it makes closing the file start writing it all
    // back, which took a fifth of a second on 1 GB). A file of other data is the user's.
    if (usable && S_ISREG(outputStat.st_mode) && outputStat.st_size > 0) {
        if (!beginsLikePadsNetlist(firstBytesOf(path, outputStat))) {
            refusal = OutputRefusal::HoldsNoPadsNetlist;
            usable = false;
        } else {
            usable = ftruncate(descriptor, 0) == 0;
        }
    }
    std::FILE* output = usable ? fdopen(descriptor, "wb") : nullptr;
    if (output) {
        refusal = OutputRefusal::None;
    } else {
        close(descriptor);
    }
    return output;
}

std::string pathForRemark(const std::string& path) { return path; }

}  // namespace tresk

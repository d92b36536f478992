// The POSIX side of the platform layer: names are bytes, the console is the controlling terminal.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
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

std::string systemReason(int code) { return code == 0 ? std::string() : std::string(std::strerror(code)); }

int lastFileError() { return errno; }

bool flushWritten(std::FILE* file, int& error) {
    if (fdatasync(fileno(file)) == 0) return true;
    error = errno;
    return false;
}

void startStoring(std::FILE* file, std::uint64_t offset, std::size_t size) {
#if defined(__linux__)
    // Only a hint: a refusal leaves the flush at the close to do all of it.
    sync_file_range(fileno(file), static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    (void)offset;
    (void)size;
#endif
}

std::FILE* openConsoleDevice() { return std::fopen("/dev/tty", "wb"); }

// A terminal takes the bytes of UTF-8 text as they are.
bool takesCharacters(std::FILE*) { return false; }

void writeCharacters(std::FILE* device, std::string_view text) { std::fwrite(text.data(), 1, text.size(), device); }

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

bool namesStandardOutput(const std::string& path) {
    struct stat named {};
    struct stat standard {};
    return stat(path.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &standard) == 0 && sameInode(named, standard);
}

std::FILE* openInputFile(const std::string& path, InputRefusal& refusal, int& error) {
    std::FILE* input = std::fopen(path.c_str(), "rb");
    if (!input) {
        error = errno;
        refusal = error == ENOENT ? InputRefusal::NotFound : InputRefusal::CannotRead;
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

namespace {

// The folder part of `path`, with its closing "/": empty for a name in the current folder.
std::string folderPart(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// The file system of the kernel's view of processes, whose fd folders hold a link for each
// open descriptor.
constexpr long kProcessFileSystem = 0x9fa0;

}  // namespace

// A descriptor's name is told by where it lies, not by how its folder is spelled: an ordinary
// file in /dev/shm is a file like any other. Each link at the end of `path` is followed in
// turn, as opening does, and one that lies on the processes' file system is a descriptor's.
bool isStreamName(const std::string& path) {
    std::string hop = path;
    for (int hops = 0; hops < 40; ++hops) {
        const std::string folder = folderPart(hop);
        struct statfs where {};
        if (statfs(folder.empty() ? "." : folder.c_str(), &where) == 0 && where.f_type == kProcessFileSystem) {
            return true;
        }
        char target[4096];
        const ssize_t size = readlink(hop.c_str(), target, sizeof target);
        if (size <= 0 || static_cast<std::size_t>(size) == sizeof target) return false;
        const std::string next(target, static_cast<std::size_t>(size));
        hop = next[0] == '/' ? next : folder + next;
    }
    return false;
}

std::FILE* standardInput() { return stdin; }
std::FILE* standardOutput() { return stdout; }
std::FILE* standardError() { return stderr; }

void ignoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

namespace {

// The first bytes of the regular file `written` at `path`, read through a descriptor of their
// own; empty when they cannot be read, with `error` the system's error where it gave one.
std::string firstBytesOf(const std::string& path, const struct stat& written, int& error) {
    error = 0;
    const int reading = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (reading < 0) {
        error = errno;
        return {};
    }
    struct stat readStat {};
    char bytes[kPadsSignatureSize];
    ssize_t count = -1;
    if (fstat(reading, &readStat) == 0 && sameInode(readStat, written)) {
        count = pread(reading, bytes, sizeof bytes, 0);
        if (count < 0) error = errno;
    }
    close(reading);
    return count > 0 ? std::string(bytes, static_cast<std::size_t>(count)) : std::string();
}

}  // namespace

namespace {

// The new file of the run while it is written, for the signal handler: null when there is none.
std::string newFileName;
std::atomic<const char*> newFileToRemove{nullptr};

// Every signal that ends a process by default, can be caught, and comes from outside the
// program: the user's keys (Ctrl-C, Ctrl-\), a terminal closed, kill, a reader of a pipe
// gone, timers, and the limits on CPU time and file size (ulimit -t, -f). The faults of the
// program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) are the sanitizers' and the core's.
constexpr int kStoppingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,   SIGALRM,
                                    SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

sigset_t stoppingSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int stopping : kStoppingSignals) sigaddset(&signals, stopping);
    return signals;
}

// What an output written in place held, for the signal handler to write back: null when none.
struct HeldOutput {
    int descriptor;
    const char* bytes;
    std::size_t size;
};
HeldOutput heldOutput{};
std::atomic<const HeldOutput*> heldToWriteBack{nullptr};

// Writes `held` over its file from the start and cuts the file there, on the disk before it
// returns; false, with errno, when any of it fails. Only calls that are safe in a signal handler.
bool writeBack(const HeldOutput& held) {
    if (lseek(held.descriptor, 0, SEEK_SET) != 0) return false;
    for (std::size_t done = 0; done < held.size;) {
        const ssize_t count = write(held.descriptor, held.bytes + done, held.size - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            if (count == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return ftruncate(held.descriptor, static_cast<off_t>(held.size)) == 0 && fsync(held.descriptor) == 0;
}

// A line on the console from the signal handler, where the console's own stream may be part-way
// through a call: the terminal, or standard error without one, as the console channel opens it.
void tellOnStop(const char* text) {
    const int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const int to = terminal >= 0 ? terminal : STDERR_FILENO;
    if (write(to, text, std::strlen(text)) < 0) {
        // Nothing more can be done about a console that takes nothing.
    }
    if (terminal >= 0) close(terminal);
}

// A run stopped part-way takes its new file with it, and the output keeps what it held; an
// output written in place gets back what it held, which the console tells. Only calls that are
// safe in a signal handler: then the signal, raised again with its default action, ends the
// process as it would have, with a core where the signal makes one.
void removeNewFileAndStop(int stopping) {
    if (const char* path = newFileToRemove.load()) unlink(path);
    if (const HeldOutput* held = heldToWriteBack.load()) {
        tellOnStop(writeBack(*held) ? "Stopped: the output holds again what it held before the run\r\n"
                                    : "Stopped: the output could not be given back what it held before the run\r\n");
    }
    signal(stopping, SIG_DFL);
    raise(stopping);
}

void removeNewFileOnStop() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int stopping : kStoppingSignals) {
        struct sigaction before {};
        sigaction(stopping, nullptr, &before);
        // A signal that whoever started tresk ignores (nohup, trap '' HUP, a background job)
        // stays ignored, and one that a runtime below main catches (a profiler's SIGPROF)
        // stays its own: only a signal that would end the run is caught.
        if ((before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_DFL) continue;
        struct sigaction handler {};
        handler.sa_handler = removeNewFileAndStop;
        handler.sa_mask = stoppingSignals();
        sigaction(stopping, &handler, nullptr);
    }
}

// Holds the stopping signals back while it lives, so that the new file and the name the
// handler removes change together: no signal finds a file made but not yet named, or a name
// whose file has just taken the output's place.
class StopsHeldBack {
public:
    StopsHeldBack() {
        const sigset_t signals = stoppingSignals();
        pthread_sigmask(SIG_BLOCK, &signals, &before_);
    }
    ~StopsHeldBack() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    StopsHeldBack(const StopsHeldBack&) = delete;
    StopsHeldBack& operator=(const StopsHeldBack&) = delete;

private:
    sigset_t before_;
};

// `path` with every symbolic link at its end followed, so that the output replaces the file
// a link points to and the link stays; false, with `error`, when a link cannot be read.
bool followLinks(std::string& path, int& error) {
    for (int hops = 0; hops < 40; ++hops) {
        char target[4096];
        const ssize_t size = readlink(path.c_str(), target, sizeof target);
        // Not a link, or nothing there: the path is the file's. What is wrong with a folder
        // on the way, opening tells.
        if (size < 0 && (errno == EINVAL || errno == ENOENT || errno == ENOTDIR)) return true;
        if (size < 0 || static_cast<std::size_t>(size) == sizeof target) {
            error = size < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string next(target, static_cast<std::size_t>(size));
        path = next[0] == '/' ? next : folderPart(path) + next;
    }
    error = ELOOP;
    return false;
}

// Six letters of a name that no other run makes at the same time.
std::string uniqueLetters() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::uint64_t state = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    state +=
        static_cast<std::uint64_t>(now.tv_nsec) + (static_cast<std::uint64_t>(getpid()) << 32) + 0x9e3779b97f4a7c15u;
    std::uint64_t bits = state;
    bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9u;
    bits = (bits ^ (bits >> 27)) * 0x94d049bb133111ebu;
    bits ^= bits >> 31;
    std::string letters;
    for (int i = 0; i < 6; ++i, bits /= 62) letters += kLetters[bits % 62];
    return letters;
}

// Makes the new file beside `target` (".board.asc.XXXXXX"; ".tresk.XXXXXX" where that name
// would be too long), created as open makes a file, with 0666 less the umask, and names it
// for the signal handler; its descriptor, or -1 with errno.
int makeNewFile(const std::string& target) {
    const std::string folder = folderPart(target);
    std::string stem = "." + target.substr(folder.size()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = folder + stem + uniqueLetters();
        StopsHeldBack held;
        const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor >= 0) {
            newFileName = path;
            newFileToRemove.store(newFileName.c_str());
            return descriptor;
        }
        if (errno == ENAMETOOLONG && stem != ".tresk.") {
            stem = ".tresk.";
        } else if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// The permission bits that the new file takes from the replaced one, set once it is made and,
// where they hold set-user-ID or set-group-ID, again after its last write, which clears those
// two; 0 when it replaces nothing.
mode_t newFileMode = 0;

// The whole mode of the replaced file, set-user-ID, set-group-ID and sticky bits with the
// rest; but the first two only where the new file has the replaced one's owner and group, as
// cp keeps them: a file of someone else's never becomes a file that runs as the user who
// replaced it.
mode_t keptMode(const struct stat& replaced, int descriptor) {
    const mode_t mode = replaced.st_mode & 07777;
    struct stat made {};
    const bool sameOwners =
        fstat(descriptor, &made) == 0 && made.st_uid == replaced.st_uid && made.st_gid == replaced.st_gid;
    return sameOwners ? mode : mode & ~static_cast<mode_t>(S_ISUID | S_ISGID);
}

void removeNewFile(OutputFile& output) {
    if (output.newPath.empty()) return;
    StopsHeldBack held;
    // Tried once more: a new file left behind would be one the user never asked for.
    if (unlink(output.newPath.c_str()) != 0 && errno != ENOENT) unlink(output.newPath.c_str());
    newFileToRemove.store(nullptr);
    output.newPath.clear();
}

// True when `path`'s folder is sticky (as /tmp is) and neither the file there (`written`) nor
// the folder is this user's: the system then lets no other file be renamed over it, root aside.
bool stickyFolderRefusesReplacing(const std::string& path, const struct stat& written) {
    const uid_t user = geteuid();
    if (user == 0 || written.st_uid == user) return false;
    const std::string folder = folderPart(path);
    struct stat folderStat {};
    if (stat(folder.empty() ? "." : folder.c_str(), &folderStat) != 0) return false;
    return (folderStat.st_mode & S_ISVTX) != 0 && folderStat.st_uid != user;
}

// Every byte of the regular file `written` at `path` into `bytes`, through a descriptor of its
// own; false, with the system's `error`, when they cannot be read.
bool readWhole(const std::string& path, const struct stat& written, std::string& bytes, int& error) {
    bytes.assign(static_cast<std::size_t>(written.st_size), '\0');
    if (bytes.empty()) return true;
    const int reading = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (reading < 0) {
        error = errno;
        return false;
    }
    struct stat readStat {};
    bool whole = fstat(reading, &readStat) == 0 && sameInode(readStat, written);
    error = whole ? 0 : ESTALE;
    for (std::size_t done = 0; whole && done < bytes.size();) {
        const ssize_t count = pread(reading, &bytes[done], bytes.size() - done, static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // A file that shrank under the run holds less than was taken for it.
            error = count < 0 ? errno : EIO;
            whole = false;
        } else {
            done += static_cast<std::size_t>(count);
        }
    }
    close(reading);
    return whole;
}

// The held bytes of an output written in place let go of: the signal handler no longer writes
// them back.
void releaseHeld(OutputFile& output) {
    if (output.heldDescriptor < 0) return;
    {
        StopsHeldBack held;
        heldToWriteBack.store(nullptr);
    }
    close(output.heldDescriptor);
    output.heldDescriptor = -1;
    std::string().swap(output.held);
}

// Opens `existing`, the output that `written` tells of, at `path`, to be written in place: emptied
// only when it holds something (on ext4, emptying even an empty file makes its close start
// writing it all back, which took a fifth of a second on 1 GB). A file that no new file may
// replace in its folder has its bytes held first, for a run that fails to write back, and is
// not emptied but cut where the run's bytes end when it is closed: until the console has said
// that it is written over, it holds what it held. False, with `refusal` and `error`, when it
// cannot; `existing` is then still open.
bool openInPlace(int existing, const struct stat& written, const std::string& path, OutputFile& output,
                 OutputRefusal& refusal, int& error) {
    const auto size = static_cast<std::uint64_t>(written.st_size);
    output.replacedPath = path;
    if (output.inPlace != InPlaceCause::None) {
        if (size > kHeldOutputLimit) {
            refusal = OutputRefusal::TooLargeToHold;
            error = 0;
            return false;
        }
        if (!readWhole(path, written, output.held, error)) return false;
        output.heldDescriptor = fcntl(existing, F_DUPFD_CLOEXEC, 0);
        if (output.heldDescriptor < 0) {
            error = errno;
            return false;
        }
        StopsHeldBack held;
        heldOutput = {output.heldDescriptor, output.held.data(), output.held.size()};
        heldToWriteBack.store(&heldOutput);
    }
    if (output.heldDescriptor >= 0 || size == 0 || ftruncate(existing, 0) == 0) {
        output.stream = fdopen(existing, "wb");
        if (output.stream) return true;
    }
    error = errno;
    releaseHeld(output);
    return false;
}

}  // namespace

bool openOutputFile(const std::string& path, std::FILE* input, OutputFile& output, OutputRefusal& refusal, int& error) {
    refusal = OutputRefusal::CannotWrite;
    // Neither O_CREAT nor O_TRUNC: a file that is there is only looked at, and the output is
    // made as a new file, until it is known which of the two it is to be. Opening follows
    // links as the system does, /dev/stdout to a pipe included.
    const int existing = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    struct stat outputStat {};
    if (existing < 0 && errno != ENOENT) {
        error = errno;
        return false;
    }
    std::string target = path;
    bool noFolder = false;  // the output has no path in a folder: written in place, nothing held
    if (existing >= 0) {
        struct stat inputStat {};
        struct stat targetStat {};
        if (fstat(fileno(input), &inputStat) != 0 || fstat(existing, &outputStat) != 0) {
            error = errno;
        } else if (sameInode(inputStat, outputStat)) {
            refusal = OutputRefusal::IsInput;
        } else if (!S_ISREG(outputStat.st_mode)) {
            // A device or a pipe is written as it is, and has nothing to empty or replace.
            output.stream = fdopen(existing, "wb");
            if (output.stream) return true;
            error = errno;
        } else if (outputStat.st_size > 0 && !beginsLikePadsNetlist(firstBytesOf(path, outputStat, error))) {
            // A file of other data is the user's, and so is one whose first bytes cannot be
            // read, which is told with the system's reason.
            if (error == 0) refusal = OutputRefusal::HoldsNoPadsNetlist;
        } else if (followLinks(target, error)) {
            refusal = OutputRefusal::None;
            // A name that is no path of the file (a descriptor's of a deleted one, say) has
            // no folder to make the new file in.
            noFolder = stat(target.c_str(), &targetStat) != 0 || !sameInode(targetStat, outputStat);
        }
        if (refusal != OutputRefusal::None) {
            close(existing);
            return false;
        }
        refusal = OutputRefusal::CannotWrite;
    } else if (!followLinks(target, error)) {
        return false;  // a dangling link names the file to make, if it can be read
    }
    removeNewFileOnStop();
    // No rename could put a new file in the place of another user's in a sticky folder: the
    // run would fail at its very end.
    if (existing >= 0 && !noFolder && stickyFolderRefusesReplacing(target, outputStat)) {
        output.inPlace = InPlaceCause::StickyFolder;
    }
    const bool noNewFile = noFolder || output.inPlace != InPlaceCause::None;
    const int descriptor = noNewFile ? -1 : makeNewFile(target);
    if (descriptor < 0) {
        error = noNewFile ? EACCES : errno;
        // A folder that takes no new file may still hold a file that can be written: in place, then.
        const bool refusedNewFile = existing >= 0 && (error == EACCES || error == EPERM);
        if (refusedNewFile && !noNewFile) output.inPlace = InPlaceCause::FolderTakesNoNewFile;
        if (refusedNewFile && openInPlace(existing, outputStat, target, output, refusal, error)) return true;
        if (existing >= 0) close(existing);
        if (existing < 0 && error == ENOENT && target == path) refusal = OutputRefusal::FolderMissing;
        return false;
    }
    output.newPath = newFileName;
    output.replacedPath = target;
    newFileMode = 0;
    if (existing >= 0) {
        close(existing);
        newFileMode = keptMode(outputStat, descriptor);
        if (fchmod(descriptor, newFileMode) != 0) {
            error = errno;
            close(descriptor);
            removeNewFile(output);
            return false;
        }
    }
    output.stream = fdopen(descriptor, "wb");
    if (output.stream) return true;
    error = errno;
    close(descriptor);
    removeNewFile(output);
    return false;
}

bool closeOutputFile(OutputFile& output, int& error) {
    bool closed = std::fflush(output.stream) == 0;
    if (!closed) error = errno;
    // An output written over what it held ends where the run's bytes end.
    if (closed && output.heldDescriptor >= 0) {
        const off_t end = lseek(fileno(output.stream), 0, SEEK_CUR);
        if (end < 0 || ftruncate(fileno(output.stream), end) != 0) {
            closed = false;
            error = errno;
        }
    }
    if (closed && !output.newPath.empty() && (newFileMode & (S_ISUID | S_ISGID)) != 0 &&
        fchmod(fileno(output.stream), newFileMode) != 0) {
        closed = false;
        error = errno;
    }
    if (closed && !output.newPath.empty() && fsync(fileno(output.stream)) != 0) {
        closed = false;
        error = errno;
    }
    if (std::fclose(output.stream) != 0 && closed) {
        closed = false;
        error = errno;
    }
    output.stream = nullptr;
    return closed;
}

bool keepOutputFile(OutputFile& output, int& error) {
    releaseHeld(output);
    if (output.newPath.empty()) return true;
    {
        StopsHeldBack held;
        if (rename(output.newPath.c_str(), output.replacedPath.c_str()) == 0) {
            newFileToRemove.store(nullptr);
            output.newPath.clear();
            return true;
        }
        error = errno;
    }
    removeNewFile(output);
    return false;
}

void discardOutputFile(OutputFile& output) {
    if (output.stream) std::fclose(output.stream);
    output.stream = nullptr;
    if (output.heldDescriptor >= 0) {
        output.writtenBack = writeBack(heldOutput);
        output.writeBackError = output.writtenBack ? 0 : errno;
        releaseHeld(output);
    }
    removeNewFile(output);
}

std::string pathForRemark(const std::string& path) { return path; }

std::vector<std::string> filesNamedBy(const std::string& file) { return {file}; }

}  // namespace tresk

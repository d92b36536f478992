// Makes file calls of the program fail, so that a test can check that every failure is
// reported: preloaded (LD_PRELOAD) into tresk, it counts the calls on files, not the console's
// terminal (open, read, write, ftruncate, fchmod, fsync, fdatasync, close, readlink, rename,
// unlink), and makes the calls numbered in TRESK_FAULT_AT ("7", or "7,12" for a second failure
// after the first) fail with EIO (TRESK_FAULT_WRITE_ERRNO, ENOSPC say, for writes). With
// TRESK_FAULT_COUNT it writes the calls made to that file when the program ends, in their
// order, one a line: its name, a TAB and the path of the file it was made on (as opened, for
// a call on a descriptor; the old name, for a rename), so that the order of the calls on one
// file can be checked; with TRESK_FAULT_REPORT, whether a call was made and failed: "failed",
// or "failed harmlessly" when every failing call was the close of a file through which
// nothing was written (opened only for reading, or only looked at), whose failure costs nothing;
// then, on a line of its own, the name of the first call that failed. The output is written by
// a thread of its own, so the calls of two runs need not come in the same order: the call
// numbered N may be a read in one run and a write in the next.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<long> calls{0};
const char* callNames[1 << 16];  // in counting runs: which call each one was
const char* callPaths[1 << 16];  // and the file it was made on
long failAt[2] = {0, 0};
int writeErrno = EIO;
const char* countFile = nullptr;
const char* reportFile = nullptr;
std::atomic<int> injected{0};  // bit 1: a call has failed; bit 2: a close of a file unwritten has
std::atomic<const char*> firstFailed{nullptr};  // the name of the first call made to fail
// Descriptors of files the program opened: 1 for reading only, 2 for writing, 3 once written.
std::atomic<int> tracked[4096];
// The path each descriptor was opened with, kept for good (a copy), for the calls' record.
std::atomic<const char*> openedPaths[4096];

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void start() {
    if (const char* at = getenv("TRESK_FAULT_AT")) {
        char* rest = nullptr;
        failAt[0] = strtol(at, &rest, 10);
        if (*rest == ',') failAt[1] = atol(rest + 1);
    }
    if (const char* error = getenv("TRESK_FAULT_WRITE_ERRNO")) writeErrno = strcmp(error, "ENOSPC") == 0 ? ENOSPC : EIO;
    countFile = getenv("TRESK_FAULT_COUNT");
    reportFile = getenv("TRESK_FAULT_REPORT");
}

__attribute__((destructor)) void finish() {
    if (reportFile && injected.load() != 0) {
        if (FILE* out = next<FILE* (*)(const char*, const char*)>("fopen")(reportFile, "w")) {
            const char* what = (injected.load() & 1) == 0 ? "failed harmlessly\n" : "failed\n";
            const char* first = firstFailed.load();
            const auto put = next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
            put(what, 1, strlen(what), out);
            put(first, 1, strlen(first), out);
            put("\n", 1, 1, out);
            next<int (*)(FILE*)>("fclose")(out);
        }
    }
    if (!countFile) return;
    if (FILE* out = next<FILE* (*)(const char*, const char*)>("fopen")(countFile, "w")) {
        const long made = calls.load();
        const auto put = next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
        for (long i = 0; i < made && i < (1 << 16); ++i) {
            const char* path = callPaths[i] ? callPaths[i] : "?";
            put(callNames[i], 1, strlen(callNames[i]), out);
            put("\t", 1, 1, out);
            put(path, 1, strlen(path), out);
            put("\n", 1, 1, out);
        }
        next<int (*)(FILE*)>("fclose")(out);
    }
}

// A copy of `path` that lasts as long as the program, for the calls' record; only in a
// counting run, which alone writes the record.
const char* kept(const char* path) { return countFile && path ? strdup(path) : nullptr; }

// The path of the file the descriptor `fd` was opened on, for the calls' record.
const char* pathOf(int fd) { return fd >= 0 && fd < 4096 ? openedPaths[fd].load() : nullptr; }

// True when this call, `name` on the file at `path`, is one to fail; errno then holds what it
// fails with. A failure that costs nothing (`harmless`) is told apart.
bool failsNow(const char* name, const char* path, int error, bool harmless = false) {
    const long call = calls.fetch_add(1);
    if (call < (1 << 16)) {
        callNames[call] = name;
        callPaths[call] = path;
    }
    if (call + 1 != failAt[0] && call + 1 != failAt[1]) return false;
    errno = error;
    const char* none = nullptr;
    firstFailed.compare_exchange_strong(none, name);
    injected.fetch_or(harmless ? 2 : 1);
    return true;
}

bool isFile(const char* path) { return path && strcmp(path, "/dev/tty") != 0; }
bool isTracked(int fd) { return fd >= 0 && fd < 4096 && tracked[fd].load() != 0; }
void markWritten(int fd) {
    if (isTracked(fd)) tracked[fd].store(3);
}
// The close of a file through which nothing was written (opened only for reading, or only
// looked at): its failure costs nothing.
bool isUnwritten(int fd) { return isTracked(fd) && tracked[fd].load() != 3; }
void track(int fd, int how, const char* path = nullptr) {
    if (fd < 0 || fd >= 4096) return;
    tracked[fd].store(how);
    if (how != 0) openedPaths[fd].store(kept(path));
}
bool isTracked(FILE* stream) { return stream && isTracked(fileno(stream)); }
// What a stream that has failed shows: its error indicator.
void markError(FILE* stream) { stream->_flags |= 0x20; }

int openWith(const char* name, const char* path, int flags, va_list modes) {
    const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(modes, int)) : 0;
    if (isFile(path) && failsNow("open", kept(path), EIO)) return -1;
    const int fd = next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
    if (isFile(path)) track(fd, (flags & O_ACCMODE) == O_RDONLY ? 1 : 2, path);
    return fd;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list modes;
    va_start(modes, flags);
    const int fd = openWith("open", path, flags, modes);
    va_end(modes);
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list modes;
    va_start(modes, flags);
    const int fd = openWith("open64", path, flags, modes);
    va_end(modes);
    return fd;
}

FILE* fopen(const char* path, const char* mode) {
    if (isFile(path) && failsNow("open", kept(path), EIO)) return nullptr;
    FILE* stream = next<FILE* (*)(const char*, const char*)>("fopen")(path, mode);
    if (stream && isFile(path)) {
        track(fileno(stream), mode[0] == 'r' && strchr(mode, '+') == nullptr ? 1 : 2, path);
    }
    return stream;
}

FILE* fopen64(const char* path, const char* mode) { return fopen(path, mode); }

ssize_t read(int fd, void* into, size_t size) {
    if (isTracked(fd) && failsNow("read", pathOf(fd), EIO)) return -1;
    return next<ssize_t (*)(int, void*, size_t)>("read")(fd, into, size);
}

ssize_t pread(int fd, void* into, size_t size, off_t at) {
    if (isTracked(fd) && failsNow("read", pathOf(fd), EIO)) return -1;
    return next<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, into, size, at);
}

ssize_t write(int fd, const void* data, size_t size) {
    if (isTracked(fd) && failsNow("write", pathOf(fd), writeErrno)) return -1;
    markWritten(fd);
    return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, size);
}

size_t fread(void* into, size_t size, size_t count, FILE* stream) {
    if (isTracked(stream) && failsNow("read", pathOf(fileno(stream)), EIO)) {
        markError(stream);
        return 0;
    }
    return next<size_t (*)(void*, size_t, size_t, FILE*)>("fread")(into, size, count, stream);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    if (isTracked(stream) && failsNow("write", pathOf(fileno(stream)), writeErrno)) {
        markError(stream);
        return 0;
    }
    markWritten(fileno(stream));
    return next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite")(data, size, count, stream);
}

int ftruncate(int fd, off_t size) {
    if (isTracked(fd) && failsNow("ftruncate", pathOf(fd), EIO)) return -1;
    markWritten(fd);
    return next<int (*)(int, off_t)>("ftruncate")(fd, size);
}

int ftruncate64(int fd, off_t size) { return ftruncate(fd, size); }

int fchmod(int fd, mode_t mode) {
    if (isTracked(fd) && failsNow("fchmod", pathOf(fd), EIO)) return -1;
    return next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int fsync(int fd) {
    if (isTracked(fd) && failsNow("fsync", pathOf(fd), EIO)) return -1;
    return next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
    if (isTracked(fd) && failsNow("fdatasync", pathOf(fd), EIO)) return -1;
    return next<int (*)(int)>("fdatasync")(fd);
}

ssize_t readlink(const char* path, char* into, size_t size) {
    if (isFile(path) && failsNow("readlink", kept(path), EIO)) return -1;
    return next<ssize_t (*)(const char*, char*, size_t)>("readlink")(path, into, size);
}

int rename(const char* from, const char* to) {
    if (isFile(from) && failsNow("rename", kept(from), EIO)) return -1;
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int unlink(const char* path) {
    if (isFile(path) && failsNow("unlink", kept(path), EIO)) return -1;
    return next<int (*)(const char*)>("unlink")(path);
}

// A close that fails has closed all the same, as close(2) does; only its error is told.
int close(int fd) {
    const bool fails = isTracked(fd) && failsNow("close", pathOf(fd), EIO, isUnwritten(fd));
    track(fd, 0);
    const int result = next<int (*)(int)>("close")(fd);
    return fails ? -1 : result;
}

int fclose(FILE* stream) {
    const int fd = stream ? fileno(stream) : -1;
    const bool fails = isTracked(fd) && failsNow("close", pathOf(fd), EIO, isUnwritten(fd));
    track(fd, 0);
    const int result = next<int (*)(FILE*)>("fclose")(stream);
    if (fails) {
        errno = EIO;
        return EOF;
    }
    return result;
}

}  // extern "C"

// The Windows side of the platform layer. Windows holds names in UTF-16; the driver works on
// their UTF-8 (utf16_text.h), and every name is turned back into UTF-16 for the wide file
// calls, so that any name Windows can hold works, whatever the ANSI code page.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "platform.h"
#include "utf16_text.h"

namespace tresk {

namespace {

std::wstring wide(const std::string& text) {
    std::u16string units = toUtf16(text);
    return std::wstring(units.begin(), units.end());
}

// The absolute form of `path` as Windows resolves it: "." and ".." gone, "/" made "\".
std::wstring fullPath(const std::wstring& path) {
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    if (length == 0 || length >= size) return path;
    full.resize(length);
    return full;
}

// The name for the file calls. Where the system's long-path setting is off, a path whose
// full form has MAX_PATH (260) characters or more opens only as "\\?\" and that full form.
std::wstring fileCallPath(const std::string& path) {
    const std::wstring name = wide(path);
    const std::wstring full = fullPath(name);
    const bool prefixed = full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0;
    if (full.size() < MAX_PATH || prefixed) return name;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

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
    HANDLE file = CreateFileW(fileCallPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool known = GetFileInformationByHandle(file, &identity) != 0;
    CloseHandle(file);
    return known;
}

bool isSameOpenFile(std::FILE* first, std::FILE* second) {
    BY_HANDLE_FILE_INFORMATION firstIdentity{}, secondIdentity{};
    return openFileIdentity(first, firstIdentity) && openFileIdentity(second, secondIdentity) &&
           sameIdentity(firstIdentity, secondIdentity);
}

// Where the name in `path` begins: after its last "\", "/" or drive's ":".
std::size_t nameStart(const std::string& path) {
    std::size_t start = path.size();
    while (start > 0 && !isPathSeparator(path[start - 1])) --start;
    return start;
}

}  // namespace

std::vector<std::string> argumentsFromWide(int argc, const wchar_t* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(toUtf8(std::u16string(argv[i], argv[i] + std::wcslen(argv[i]))));
    return arguments;
}

std::string systemReason(int code) {
    if (code == 0) return {};
    if (code < 0) return std::strerror(-code);
    wchar_t* words = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
    std::u16string text(words, words + length);
    LocalFree(words);
    // The system ends its words with a period and a line end, which the message has its own of.
    while (!text.empty() &&
           (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ' || text.back() == u'.'))
        text.pop_back();
    if (text.empty()) return "error " + std::to_string(code);
    return toUtf8(text);
}

// The C runtime keeps the system's code behind the errno it gives (_doserrno); where there is
// none (a disk full shows as a write of no bytes, say), errno is all there is.
int lastFileError() {
    const int error = errno;
    const unsigned long code = _doserrno;
    return code != 0 ? static_cast<int>(code) : -error;
}

// Windows has no call that starts a file's writing to the disk without waiting for it.
void startStoring(std::FILE*, std::uint64_t, std::size_t) {}

bool flushWritten(std::FILE* file, int& error) {
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))))) return true;
    error = static_cast<int>(GetLastError());
    return false;
}

std::FILE* openConsoleDevice() {
    // CON for writing is the console's screen buffer, CONOUT$; opened for reading too, as
    // GetConsoleMode asks of a handle, so that takesCharacters can tell a console.
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) return std::fopen("CON", "wb");
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(screen), _O_WRONLY | _O_BINARY);
    std::FILE* device = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
    if (device) return device;
    if (descriptor >= 0) {
        _close(descriptor);
    } else {
        CloseHandle(screen);
    }
    return std::fopen("CON", "wb");
}

bool takesCharacters(std::FILE* device) {
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(device))), &mode) != 0;
}

void writeCharacters(std::FILE* device, std::string_view text) {
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(device)));
    const std::u16string units = toUtf16(text);
    // In pieces that every Windows takes in one call, never between the two halves of a pair.
    constexpr std::size_t kPiece = 8192;
    for (std::size_t done = 0; done < units.size();) {
        std::size_t count = units.size() - done < kPiece ? units.size() - done : kPiece;
        if (count > 1 && units[done + count - 1] >= 0xD800 && units[done + count - 1] <= 0xDBFF) --count;
        DWORD written = 0;
        if (!WriteConsoleW(console, units.data() + done, static_cast<DWORD>(count), &written, nullptr) || written == 0)
            return;
        done += written;
    }
}

unsigned long consoleProcessCount() {
    // Wine runs tresk.exe on the Unix terminal that wine was started from, which stays open
    // when tresk ends; yet it counts tresk alone on it, as on a window made for it.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr) return 0;
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2);
}

void waitForEnter() {
    std::FILE* input = std::fopen("CONIN$", "rb");
    if (!input) return;
    for (int c = std::fgetc(input); c != EOF && c != '\n' && c != '\r'; c = std::fgetc(input)) {
    }
    std::fclose(input);
}

bool isPathSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

bool namesSameFile(const std::string& input, const std::string& output) {
    BY_HANDLE_FILE_INFORMATION outputIdentity{}, inputIdentity{};
    if (fileIdentity(output, outputIdentity)) {
        return fileIdentity(input, inputIdentity) && sameIdentity(inputIdentity, outputIdentity);
    }
    // Windows file names ignore case: x.asc and X.ASC, плата.asc and ПЛАТА.ASC are one file.
    const std::wstring first = fullPath(wide(input));
    const std::wstring second = fullPath(wide(output));
    return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                                static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

namespace {

// The volume's serial number and the file ID of an open handle. FileIdInfo needs no access
// right, so that it is told for a standard output opened for writing alone (a redirection of
// cmd.exe), which GetFileInformationByHandle refuses; Windows 7 has no FileIdInfo, and there
// the older call is asked.
bool handleIdentity(HANDLE handle, FILE_ID_INFO& identity) {
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &identity, sizeof identity)) return true;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) return false;
    identity = {};
    identity.VolumeSerialNumber = information.dwVolumeSerialNumber;
    const DWORD index[] = {information.nFileIndexLow, information.nFileIndexHigh};
    std::memcpy(identity.FileId.Identifier, index, sizeof index);
    return true;
}

}  // namespace

bool namesStandardOutput(const std::string& path) {
    HANDLE named = CreateFileW(fileCallPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    FILE_ID_INFO namedIdentity{}, standardIdentity{};
    const bool known = handleIdentity(named, namedIdentity) &&
                       handleIdentity(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))), standardIdentity);
    CloseHandle(named);
    // Wine tells no serial number (0) for a standard output it was handed by a Unix shell:
    // there the file ID alone.
    const bool sameVolume = namedIdentity.VolumeSerialNumber == standardIdentity.VolumeSerialNumber ||
                            namedIdentity.VolumeSerialNumber == 0 || standardIdentity.VolumeSerialNumber == 0;
    return known && sameVolume &&
           std::memcmp(&namedIdentity.FileId, &standardIdentity.FileId, sizeof namedIdentity.FileId) == 0;
}

std::FILE* openInputFile(const std::string& path, InputRefusal& refusal, int& error) {
    const std::wstring name = fileCallPath(path);
    std::FILE* input = _wfopen(name.c_str(), L"rb");
    if (input) {
        refusal = InputRefusal::None;
        return input;
    }
    // Windows refuses to open a folder as a file; its attributes tell why. The C runtime
    // gives ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND alike as ENOENT. No file is named
    // with "*" or "?", which Windows refuses as an invalid name (EINVAL): a pattern such as
    // "*.net", left to the program by the Command Prompt, names no file there is.
    const bool missing = errno == ENOENT || path.find_first_of("*?", nameStart(path)) != std::string::npos;
    error = lastFileError();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        refusal = InputRefusal::IsFolder;
    } else if (missing) {
        refusal = InputRefusal::NotFound;
    } else {
        refusal = InputRefusal::CannotRead;
    }
    return nullptr;
}

bool isRegularFile(std::FILE* file) {
    return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) == FILE_TYPE_DISK;
}

std::uint64_t regularFileSize(std::FILE* file) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    LARGE_INTEGER size;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Windows names its devices (CON, NUL) without a folder; the file type tells them apart.
bool isStreamName(const std::string&) { return false; }

// Binary, so that the CR LF of every line stays CR LF and a Ctrl-Z is read as a byte.
std::FILE* standardInput() {
    _setmode(_fileno(stdin), _O_BINARY);
    return stdin;
}

std::FILE* standardOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
    return stdout;
}

// Windows has no SIGPIPE: a write to a closed pipe fails as it is.
void ignoreBrokenPipe() {}

std::FILE* standardError() {
    _setmode(_fileno(stderr), _O_BINARY);
    return stderr;
}

namespace {

// The first bytes of the file at `path`, read through a descriptor of their own; empty when
// they cannot be read, with `error` the system's error.
std::string firstBytesOf(const std::string& path, int& error) {
    error = 0;
    const int reading = _wopen(fileCallPath(path).c_str(), _O_RDONLY | _O_BINARY);
    if (reading < 0) {
        error = lastFileError();
        return {};
    }
    char bytes[kPadsSignatureSize];
    const int count = _read(reading, bytes, sizeof bytes);
    if (count < 0) error = lastFileError();
    _close(reading);
    return count > 0 ? std::string(bytes, static_cast<std::size_t>(count)) : std::string();
}

}  // namespace

namespace {

// The new file of the run while it is written, for the console's handler: empty when there is
// none. The handler runs on a thread of its own, so the lock keeps the two apart.
std::wstring newFileName;
CRITICAL_SECTION newFileLock;

// What an output written in place held, for the handler to write back, under the same lock:
// heldHandle is INVALID_HANDLE_VALUE when there is none. The run's thread, which writes the
// output, is held still meanwhile; the console takes the handler's words.
HANDLE heldHandle = INVALID_HANDLE_VALUE;
const char* heldBytes = nullptr;
std::size_t heldSize = 0;
HANDLE runThread = nullptr;
HANDLE heldConsole = INVALID_HANDLE_VALUE;

// Writes `size` bytes over the file from its start and ends the file there, on the disk
// before it returns; false, with the system's error, when any of it fails.
bool writeBack(HANDLE file, const char* bytes, std::size_t size) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
    for (std::size_t done = 0; done < size;) {
        const DWORD chunk = static_cast<DWORD>(size - done < (std::size_t{1} << 30) ? size - done : std::size_t{1} << 30);
        DWORD written = 0;
        if (!WriteFile(file, bytes + done, chunk, &written, nullptr)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += written;
    }
    return SetEndOfFile(file) && FlushFileBuffers(file);
}

// Ctrl-C, Ctrl-Break and the console window closed stop a run part-way: the new file goes
// with it, and the output keeps what it held; an output written in place gets back what it
// held, which the console tells. The lock stays taken, so that nothing puts the file in place
// after it; the next handler, the system's own, then ends the process.
BOOL WINAPI removeNewFileAndStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    EnterCriticalSection(&newFileLock);
    if (!newFileName.empty()) DeleteFileW(newFileName.c_str());
    newFileName.clear();
    if (heldHandle != INVALID_HANDLE_VALUE) {
        if (runThread) SuspendThread(runThread);
        static const char kBack[] = "Stopped: the output holds again what it held before the run\r\n";
        static const char kNotBack[] = "Stopped: the output could not be given back what it held before the run\r\n";
        const bool back = writeBack(heldHandle, heldBytes, heldSize);
        DWORD told = 0;
        if (heldConsole != INVALID_HANDLE_VALUE) {
            WriteFile(heldConsole, back ? kBack : kNotBack, static_cast<DWORD>(back ? sizeof kBack - 1 : sizeof kNotBack - 1),
                      &told, nullptr);
        }
    }
    return FALSE;
}

void removeNewFileOnStop() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    InitializeCriticalSection(&newFileLock);
    SetConsoleCtrlHandler(removeNewFileAndStop, TRUE);
}

// Six letters of a name that no other run makes at the same time.
std::string uniqueLetters() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::uint64_t state = 0;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    state += static_cast<std::uint64_t>(now.QuadPart) + (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) +
             0x9e3779b97f4a7c15u;
    std::uint64_t bits = state;
    bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9u;
    bits = (bits ^ (bits >> 27)) * 0x94d049bb133111ebu;
    bits ^= bits >> 31;
    std::string letters;
    for (int i = 0; i < 6; ++i, bits /= 62) letters += kLetters[bits % 62];
    return letters;
}

// Makes the new file beside `target` (".board.asc.XXXXXX"), shared for deleting, so that the
// console's handler can remove it while it is open, and names it for the handler; its
// handle, with `newPath`, or INVALID_HANDLE_VALUE with the system's error.
HANDLE makeNewFile(const std::string& target, std::string& newPath) {
    const std::size_t start = nameStart(target);
    std::string stem = target.substr(0, start) + "." + target.substr(start) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        newPath = stem + uniqueLetters();
        const std::wstring name = fileCallPath(newPath);
        EnterCriticalSection(&newFileLock);
        const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE) newFileName = name;
        LeaveCriticalSection(&newFileLock);
        if (file != INVALID_HANDLE_VALUE || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) {
            SetLastError(error);
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

void removeNewFile(OutputFile& output) {
    if (output.newPath.empty()) return;
    EnterCriticalSection(&newFileLock);
    // Tried once more: a new file left behind would be one the user never asked for.
    if (!DeleteFileW(newFileName.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) DeleteFileW(newFileName.c_str());
    newFileName.clear();
    LeaveCriticalSection(&newFileLock);
    output.newPath.clear();
}

// The file that `path`, open as `handle`, names once its symbolic links are followed: the
// output replaces that file, and the link stays. The path itself where it is no link.
std::string linkedFile(const std::string& path, HANDLE handle) {
    const DWORD attributes = GetFileAttributesW(fileCallPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
    static wchar_t resolved[32768];
    const DWORD length = GetFinalPathNameByHandleW(handle, resolved, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= 32768) return path;
    return toUtf8(std::u16string(resolved, resolved + length));
}

// Every byte of the file at `path`, `size` of them, into `bytes`; false, with the system's
// `error`, when they cannot be read.
bool readWhole(const std::string& path, std::uint64_t size, std::string& bytes, int& error) {
    bytes.assign(static_cast<std::size_t>(size), '\0');
    if (bytes.empty()) return true;
    const int reading = _wopen(fileCallPath(path).c_str(), _O_RDONLY | _O_BINARY);
    if (reading < 0) {
        error = lastFileError();
        return false;
    }
    bool whole = true;
    for (std::size_t done = 0; whole && done < bytes.size();) {
        const std::size_t left = bytes.size() - done;
        const int count = _read(reading, &bytes[done], static_cast<unsigned>(left < (1u << 30) ? left : 1u << 30));
        if (count <= 0) {
            // A file that shrank under the run holds less than was taken for it.
            error = count < 0 ? lastFileError() : static_cast<int>(ERROR_HANDLE_EOF);
            whole = false;
        } else {
            done += static_cast<std::size_t>(count);
        }
    }
    _close(reading);
    return whole;
}

// The held bytes of an output written in place let go of: the handler no longer writes them back.
void releaseHeld(OutputFile& output) {
    if (output.heldDescriptor < 0) return;
    EnterCriticalSection(&newFileLock);
    heldHandle = INVALID_HANDLE_VALUE;
    LeaveCriticalSection(&newFileLock);
    _close(output.heldDescriptor);
    output.heldDescriptor = -1;
    std::string().swap(output.held);
}

// Opens `existing`, the output of `size` bytes at `path` open as `stream`, to be written in
// place once its bytes are held for a run that fails to write back: not emptied, but cut where
// the run's bytes end when it is closed, so that it holds what it held until the console has
// said that it is written over. False, with `refusal` and `error`, when it cannot; `stream` is
// then still open.
bool openInPlace(int existing, std::FILE* stream, std::uint64_t size, const std::string& path, OutputFile& output,
                 OutputRefusal& refusal, int& error) {
    output.replacedPath = path;
    if (size > kHeldOutputLimit) {
        refusal = OutputRefusal::TooLargeToHold;
        error = 0;
        return false;
    }
    if (!readWhole(path, size, output.held, error)) return false;
    output.heldDescriptor = _dup(existing);
    if (output.heldDescriptor < 0) {
        error = lastFileError();
        return false;
    }
    // Made before the run, so that the handler needs nothing new while the run's thread is held.
    if (!runThread) {
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &runThread,
                        THREAD_SUSPEND_RESUME, FALSE, 0);
    }
    if (heldConsole == INVALID_HANDLE_VALUE) {
        heldConsole = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (heldConsole == INVALID_HANDLE_VALUE) heldConsole = GetStdHandle(STD_ERROR_HANDLE);
    }
    EnterCriticalSection(&newFileLock);
    heldBytes = output.held.data();
    heldSize = output.held.size();
    heldHandle = reinterpret_cast<HANDLE>(_get_osfhandle(output.heldDescriptor));
    LeaveCriticalSection(&newFileLock);
    output.stream = stream;
    return true;
}

}  // namespace

bool openOutputFile(const std::string& path, std::FILE* input, OutputFile& output, OutputRefusal& refusal, int& error) {
    refusal = OutputRefusal::CannotWrite;
    // Neither _O_CREAT nor _O_TRUNC: a file that is there is only looked at, and the output is
    // made as a new file, until it is known which of the two it is to be.
    const int existing = _wopen(fileCallPath(path).c_str(), _O_WRONLY | _O_BINARY);
    if (existing < 0 && errno != ENOENT) {
        error = lastFileError();
        return false;
    }
    std::FILE* existingStream = existing >= 0 ? _fdopen(existing, "wb") : nullptr;
    if (existing >= 0 && !existingStream) {
        error = lastFileError();
        _close(existing);
        return false;
    }
    std::string target = path;
    bool holdsBytes = false;
    bool unreadable = false;
    std::uint64_t existingSize = 0;
    if (existingStream) {
        const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(existing));
        LARGE_INTEGER size{};
        const bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
        holdsBytes = onDisk && GetFileSizeEx(handle, &size) != 0 && size.QuadPart > 0;
        if (holdsBytes) existingSize = static_cast<std::uint64_t>(size.QuadPart);
        if (isSameOpenFile(input, existingStream)) {
            refusal = OutputRefusal::IsInput;
        } else if (!onDisk) {
            // A device (NUL, say) is written as it is, and has nothing to empty or replace.
            output.stream = existingStream;
            return true;
        } else if (holdsBytes && !beginsLikePadsNetlist(firstBytesOf(path, error))) {
            // A file of other data is the user's, and so is one whose first bytes cannot be
            // read, which is told with the system's reason.
            if (error == 0) refusal = OutputRefusal::HoldsNoPadsNetlist;
            unreadable = error != 0;
        } else {
            target = linkedFile(path, handle);
        }
        if (refusal != OutputRefusal::CannotWrite || unreadable) {
            std::fclose(existingStream);
            return false;
        }
    }
    removeNewFileOnStop();
    std::string newPath;
    const HANDLE file = makeNewFile(target, newPath);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD cause = GetLastError();
        error = static_cast<int>(cause);
        // A folder that takes no new file may still hold a file that can be written: in place.
        if (existingStream && cause == ERROR_ACCESS_DENIED) {
            output.inPlace = InPlaceCause::FolderTakesNoNewFile;
            if (openInPlace(existing, existingStream, existingSize, target, output, refusal, error)) return true;
        }
        if (existingStream) std::fclose(existingStream);
        if (!existingStream && cause == ERROR_PATH_NOT_FOUND) refusal = OutputRefusal::FolderMissing;
        return false;
    }
    if (existingStream) std::fclose(existingStream);
    output.newPath = newPath;
    output.replacedPath = target;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    output.stream = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
    if (output.stream) return true;
    error = lastFileError();
    if (descriptor >= 0) {
        _close(descriptor);
    } else {
        CloseHandle(file);
    }
    removeNewFile(output);
    return false;
}

bool closeOutputFile(OutputFile& output, int& error) {
    bool closed = std::fflush(output.stream) == 0;
    if (!closed) error = lastFileError();
    // An output written over what it held ends where the run's bytes end.
    if (closed && output.heldDescriptor >= 0) {
        const __int64 end = _telli64(_fileno(output.stream));
        if (end < 0 || _chsize_s(_fileno(output.stream), end) != 0) {
            closed = false;
            error = lastFileError();
        }
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(output.stream)));
    if (closed && !output.newPath.empty() && !FlushFileBuffers(handle)) {
        closed = false;
        error = static_cast<int>(GetLastError());
    }
    if (std::fclose(output.stream) != 0 && closed) {
        closed = false;
        error = lastFileError();
    }
    output.stream = nullptr;
    return closed;
}

bool keepOutputFile(OutputFile& output, int& error) {
    releaseHeld(output);
    if (output.newPath.empty()) return true;
    EnterCriticalSection(&newFileLock);
    const bool moved = MoveFileExW(newFileName.c_str(), fileCallPath(output.replacedPath).c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (moved) newFileName.clear();
    error = moved ? 0 : static_cast<int>(GetLastError());
    LeaveCriticalSection(&newFileLock);
    if (moved) {
        output.newPath.clear();
        return true;
    }
    removeNewFile(output);
    return false;
}

void discardOutputFile(OutputFile& output) {
    if (output.stream) std::fclose(output.stream);
    output.stream = nullptr;
    if (output.heldDescriptor >= 0) {
        output.writtenBack =
            writeBack(reinterpret_cast<HANDLE>(_get_osfhandle(output.heldDescriptor)), output.held.data(),
                      output.held.size());
        output.writeBackError = output.writtenBack ? 0 : static_cast<int>(GetLastError());
        releaseHeld(output);
    }
    removeNewFile(output);
}

std::string pathForRemark(const std::string& path) {
    // Bytes of the ANSI code page when every character has its exact own there: that is what
    // a path gave before names were wide, and what a PADS tool on that Windows reads; a name
    // the code page cannot hold keeps its UTF-8.
    const std::wstring name = wide(path);
    const UINT codePage = GetACP();
    if (name.empty() || codePage == CP_UTF8) return path;
    BOOL usedDefault = FALSE;
    const int length = static_cast<int>(name.size());
    int size =
        WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, name.data(), length, nullptr, 0, nullptr, &usedDefault);
    if (size <= 0 || usedDefault) return path;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    size = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, name.data(), length, &bytes[0], size, nullptr,
                               &usedDefault);
    return size <= 0 || usedDefault ? path : bytes;
}

namespace {

bool sameLetter(wchar_t first, wchar_t second) {
    return first == second || CompareStringOrdinal(&first, 1, &second, 1, TRUE) == CSTR_EQUAL;
}

// True when `name` matches `pattern`, "*" standing for any run of characters and "?" for any
// one, case aside. FindFirstFileW also matches the short 8.3 name of a file, so that "*.net"
// takes "x.netlist" (X~1.NET): only what the name itself matches is kept. A pattern that ends
// in ".*" also takes a name without a dot, as "*.*" has always named every file.
bool nameMatches(const std::wstring& name, std::wstring pattern) {
    constexpr std::size_t kNone = std::wstring::npos;
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, L".*") == 0 && name.find(L'.') == kNone)
        pattern.resize(pattern.size() - 2);
    std::size_t at = 0, in = 0, star = kNone, afterStar = 0;
    while (at < name.size()) {
        if (in < pattern.size() && pattern[in] == L'*') {
            star = in++;
            afterStar = at;
        } else if (in < pattern.size() && (pattern[in] == L'?' || sameLetter(pattern[in], name[at]))) {
            ++in;
            ++at;
        } else if (star != kNone) {
            // The last "*" takes one character more.
            in = star + 1;
            at = ++afterStar;
        } else {
            return false;
        }
    }
    while (in < pattern.size() && pattern[in] == L'*') ++in;
    return in == pattern.size();
}

}  // namespace

std::vector<std::string> filesNamedBy(const std::string& file) {
    const std::size_t start = nameStart(file);
    if (file.find_first_of("*?", start) == std::string::npos) return {file};
    const std::wstring pattern = wide(file.substr(start));
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(fileCallPath(file).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (!folder && nameMatches(found.cFileName, pattern)) names.push_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // Name order as Windows compares names: case does not count. A file system need not list
    // its names in that order (FAT lists them as they were made).
    std::sort(names.begin(), names.end(), [](const std::wstring& first, const std::wstring& second) {
        return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                                    static_cast<int>(second.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::vector<std::string> files;
    for (const std::wstring& name : names) {
        files.push_back(file.substr(0, start) + toUtf8(std::u16string(name.begin(), name.end())));
    }
    return files;
}

}  // namespace tresk

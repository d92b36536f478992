// The Windows side of the platform layer. Windows holds names in UTF-16; the driver works on
// their UTF-8 (utf16_text.h), and every name is turned back into UTF-16 for the wide file
// calls, so that any name Windows can hold works, whatever the ANSI code page.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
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

}  // namespace

std::vector<std::string> argumentsFromWide(int argc, const wchar_t* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(toUtf8(std::u16string(argv[i], argv[i] + std::wcslen(argv[i]))));
    return arguments;
}

std::FILE* openConsoleDevice() { return std::fopen("CON", "wb"); }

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

std::FILE* openInputFile(const std::string& path, InputRefusal& refusal) {
    const std::wstring name = fileCallPath(path);
    std::FILE* input = _wfopen(name.c_str(), L"rb");
    if (input) {
        refusal = InputRefusal::None;
        return input;
    }
    // Windows refuses to open a folder as a file; its attributes tell why. The C runtime
    // gives ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND alike as ENOENT.
    const int error = errno;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        refusal = InputRefusal::IsFolder;
    } else if (error == ENOENT) {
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
// they cannot be read.
std::string firstBytesOf(const std::string& path) {
    const int reading = _wopen(fileCallPath(path).c_str(), _O_RDONLY | _O_BINARY);
    if (reading < 0) return {};
    char bytes[kPadsSignatureSize];
    const int count = _read(reading, bytes, sizeof bytes);
    _close(reading);
    return count > 0 ? std::string(bytes, static_cast<std::size_t>(count)) : std::string();
}

}  // namespace

std::FILE* openOutputFile(const std::string& path, std::FILE* input, OutputRefusal& refusal) {
    refusal = OutputRefusal::CannotWrite;
    // Not _O_TRUNC: the file is emptied only once it is known not to be the input.
    int descriptor = _wopen(fileCallPath(path).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return nullptr;
    std::FILE* output = _fdopen(descriptor, "wb");
    if (!output) {
        _close(descriptor);
        return nullptr;
    }
    // A device (NUL, say) has nothing to empty, and neither has an empty file. A file of
    // other data is the user's.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    const bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    LARGE_INTEGER size{};
    const bool holdsBytes = onDisk && GetFileSizeEx(handle, &size) != 0 && size.QuadPart > 0;
    if (isSameOpenFile(input, output)) {
        refusal = OutputRefusal::IsInput;
    } else if (holdsBytes && !beginsLikePadsNetlist(firstBytesOf(path))) {
        refusal = OutputRefusal::HoldsNoPadsNetlist;
    } else if (!holdsBytes || _chsize_s(descriptor, 0) == 0) {
        refusal = OutputRefusal::None;
        return output;
    }
    std::fclose(output);
    return nullptr;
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

}  // namespace tresk

// A temporary file for a test to write and read back, gone when it is closed.
#pragma once

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <string>
#endif

namespace tresk {

// std::tmpfile, but for the C runtime of Windows (and Wine), whose tmpfile picks a name that it
// does not hold: two test processes at once can be handed the same file, and one of them a null.
// There the name is made of the process and a count, and taken only when it is new.
inline std::FILE* scratchFile() {
#ifdef _WIN32
    static std::atomic<unsigned> count{0};
    const char* folder = std::getenv("TEMP");
    std::string path = std::string(folder ? folder : ".") + "\\tresk-test-" + std::to_string(_getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = path + std::to_string(count++) + ".tmp";
        const int descriptor = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                                     _S_IREAD | _S_IWRITE);
        if (descriptor >= 0) return _fdopen(descriptor, "w+b");
    }
    return nullptr;
#else
    return std::tmpfile();
#endif
}

}  // namespace tresk

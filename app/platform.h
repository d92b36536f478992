// What differs between POSIX and Windows: names, the console device and file identity.
// Names are 8-bit text: bytes on POSIX, UTF-8 of the UTF-16 names on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/base/pads_signature.h"

namespace tresk {

#ifdef _WIN32
// The command-line words that wmain receives, as UTF-8.
std::vector<std::string> argumentsFromWide(int argc, const wchar_t* const* argv);
#endif

// Opens the console device for binary writing ("/dev/tty", or "CON" on Windows);
// null when there is none.
std::FILE* openConsoleDevice();

// The number of processes attached to this process's console, this one included; 0 where
// the console outlives tresk whatever the count (a POSIX terminal, Wine's console on the
// Unix terminal it runs in) or there is none.
unsigned long consoleProcessCount();

// Waits until the user presses Enter at the console, or its input ends.
void waitForEnter();

// True for a character that ends a path component: "/", and on Windows also "\" and ":".
bool isPathSeparator(char c);

// True when `output` names the file `input` names: the same file when it exists, or else
// the same absolute, normalised path.
bool namesSameFile(const std::string& input, const std::string& output);

// Why an input was not opened.
enum class InputRefusal {
    None,
    NotFound,    // no such file (or folder on its path)
    CannotRead,  // any other failure to open it
    IsFolder,
};

// Opens the input for binary reading; null, with `refusal` telling why, when it cannot be
// opened or is a folder.
std::FILE* openInputFile(const std::string& path, InputRefusal& refusal);

// True when `file` is a regular file, and not a pipe, a device or a terminal.
bool isRegularFile(std::FILE* file);

// The size of `file` in bytes when it is a regular file; 0 when it has none to tell.
std::uint64_t regularFileSize(std::FILE* file);

// True when `path` names a stream of this process rather than a file in a folder of its own:
// /dev/stdin, /dev/fd/N, /proc/self/fd/N, which may stand for a regular file all the same.
bool isStreamName(const std::string& path);

// Standard input and output as binary streams, for the input and output "-".
std::FILE* standardInput();
std::FILE* standardOutput();
// Standard error as a binary stream, for the console text where there is no console.
std::FILE* standardError();

// Why an output was not opened.
enum class OutputRefusal {
    None,
    CannotWrite,         // it cannot be created, opened or emptied
    IsInput,             // it is the open input after all
    HoldsNoPadsNetlist,  // an existing file that holds something else than a PADS netlist
};

// Opens the output for binary writing, creating it when it is missing, and empties it only
// once it is known not to be the open `input` and to hold nothing but a PADS netlist; null,
// with no file emptied and `refusal` telling why, when it cannot be opened, is the input after
// all (a link, or another spelling that only opening resolves), or is a file of other data.
std::FILE* openOutputFile(const std::string& path, std::FILE* input, OutputRefusal& refusal);

// The bytes of the input path for the output's remark line: the path as typed, and on
// Windows in the ANSI code page when it holds every character of it exactly.
std::string pathForRemark(const std::string& path);

}  // namespace tresk

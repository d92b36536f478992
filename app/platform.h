// What differs between POSIX and Windows: names, the console device and file identity.
// Names are 8-bit text: bytes on POSIX, UTF-8 of the UTF-16 names on Windows.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tresk {

#ifdef _WIN32
// The command-line words that wmain receives, as UTF-8.
std::vector<std::string> argumentsFromWide(int argc, const wchar_t* const* argv);
#endif

// Opens the console device for binary writing ("/dev/tty", or "CON" on Windows);
// null when there is none.
std::FILE* openConsoleDevice();

// True for a character that ends a path component: "/", and on Windows also "\" and ":".
bool isPathSeparator(char c);

// True when `output` names the file `input` names: the same file when it exists, or else
// the same absolute, normalised path.
bool namesSameFile(const std::string& input, const std::string& output);

// Opens the input for binary reading; null when it cannot be opened or is a folder.
std::FILE* openInputFile(const std::string& path);

// Opens the output for binary writing, creating it when it is missing, and empties it only
// once it is known not to be the open `input`; null, with no file emptied, when it cannot be
// opened or is the input after all (a link, or another spelling that only opening resolves).
std::FILE* openOutputFile(const std::string& path, std::FILE* input);

// The bytes of the input path for the output's remark line: the path as typed, and on
// Windows in the ANSI code page when it holds every character of it exactly.
std::string pathForRemark(const std::string& path);

}  // namespace tresk

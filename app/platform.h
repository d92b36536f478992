// What differs between POSIX and Windows: the console device and file identity.
#pragma once

#include <cstdio>
#include <string>

namespace tresk {

// Opens the console device for binary writing ("/dev/tty", or "CON" on Windows);
// null when there is none.
std::FILE* openConsoleDevice();

// True for a character that ends a path component: "/", and on Windows also "\" and ":".
bool isPathSeparator(char c);

// True when `output` names the file `input` names: the same file when it exists, or else
// the same absolute, normalised path.
bool namesSameFile(const std::string& input, const std::string& output);

// True when the two open files are one file on disk.
bool isSameOpenFile(std::FILE* first, std::FILE* second);

// True when the open file is a directory (POSIX opens one for reading).
bool isDirectory(std::FILE* file);

}  // namespace tresk

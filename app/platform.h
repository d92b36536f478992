// What differs between POSIX and Windows: names, the console device, file identity, the
// system's words for a failed call, and how the output takes the place of the old one.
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

// True when `device` is a console that is written as characters rather than bytes: a Windows
// console (GetConsoleMode succeeds on its handle), which would draw bytes in its own code
// page. False for a file, a pipe, and a POSIX terminal, which takes the UTF-8 bytes.
bool takesCharacters(std::FILE* device);

// Shows the UTF-8 text `text` on `device`, a console that takes characters, as its characters.
void writeCharacters(std::FILE* device, std::string_view text);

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

// True when `path` names the very file or stream that standard output is (/dev/stdout, or
// the file that standard output was sent to, by any name); false where either is not there.
bool namesStandardOutput(const std::string& path);

// The system's words for the error `code` of a failed file call, as the console shows them
// after a path: "Permission denied", with no line end or closing period. `code` is errno on
// POSIX; on Windows a system error code (or, where none lay behind a C runtime call, its
// errno negated). 0 has no words: empty.
std::string systemReason(int code);

// The error of the C runtime's file call that has just failed (fopen, fread, fwrite, fflush,
// fclose), for systemReason.
int lastFileError();

// Asks the system to start writing the `size` bytes of `file` from `offset` to the disk, and
// returns without waiting for them: a new file flushed to the disk at its close then waits
// there for little more than its last block. Where the system has no such call, nothing.
void startStoring(std::FILE* file, std::uint64_t offset, std::size_t size);

// Flushes to the disk what was written to `file` so far, its data and what reads it back (its
// size), while another thread may go on writing it; false, with the system's `error`, when
// that fails.
bool flushWritten(std::FILE* file, int& error);

// Why an input was not opened.
enum class InputRefusal {
    None,
    NotFound,    // no such file (or folder on its path)
    CannotRead,  // any other failure to open it
    IsFolder,
};

// Opens the input for binary reading; null, with `refusal` telling why (and `error` the
// system's error where it has one), when it cannot be opened or is a folder.
std::FILE* openInputFile(const std::string& path, InputRefusal& refusal, int& error);

// True when `file` is a regular file, and not a pipe, a device or a terminal.
bool isRegularFile(std::FILE* file);

// The size of `file` in bytes when it is a regular file; 0 when it has none to tell.
std::uint64_t regularFileSize(std::FILE* file);

// True when `path` names a stream of this process rather than a file in a folder of its own:
// /dev/stdin, /dev/fd/N, /proc/self/fd/N, which may stand for a regular file all the same, or
// anything else on the processes' file system (/proc). Told by the file system that the name
// and each of its links lie on, not by the folder's name: a file in /dev/shm is a file.
bool isStreamName(const std::string& path);

// Standard input and output as binary streams, for the input and output "-".
std::FILE* standardInput();
std::FILE* standardOutput();
// Makes a write to a pipe whose reader has gone fail, instead of ending the process.
void ignoreBrokenPipe();
// Standard error as a binary stream, for the console text where there is no console.
std::FILE* standardError();

// Why an output was not opened.
enum class OutputRefusal {
    None,
    CannotWrite,         // it cannot be created, opened or emptied
    FolderMissing,       // the folder it is to be made in does not exist
    IsInput,             // it is the open input after all
    HoldsNoPadsNetlist,  // an existing file that holds something else than a PADS netlist
    TooLargeToHold,      // to be written in place (OutputFile::inPlace), but larger than kHeldOutputLimit
};

// Why an output in a folder is written in place rather than replaced by a new file.
enum class InPlaceCause {
    None,
    FolderTakesNoNewFile,  // the folder refuses a new file (it may not be written), the output may be
    StickyFolder,          // a sticky folder (/tmp) lets none but the owner replace the output, another user's
};

// The most that an output written in place may hold: its bytes are held in memory while the run
// writes over them, to be written back if the run fails. A PADS netlist is far smaller.
constexpr std::uint64_t kHeldOutputLimit = std::uint64_t{64} << 20;

// Where the output goes while it is written: a new file beside it, which takes its place only
// once the run has ended as one whose output is kept (keepOutputFile); or, with no new file,
// the output itself: a device, a pipe, standard output, or a file whose folder takes no new
// file, written in place.
struct OutputFile {
    std::FILE* stream = nullptr;
    std::string newPath;       // the new file, while there is one; empty when written in place
    std::string replacedPath;  // the file it takes the place of, or is written in: the output, its links followed
    // For a file in a folder written in place: why, and what it held before, with a descriptor of
    // its own to write that back through, until the output is kept or discarded.
    InPlaceCause inPlace = InPlaceCause::None;
    std::string held;
    int heldDescriptor = -1;
    // Once discarded: whether what it held was written back, or else the system's error.
    bool writtenBack = false;
    int writeBackError = 0;
};

// Opens the output for binary writing, once it is known not to be the open `input` and to be
// missing, empty or a PADS netlist; false, with every file as it was, `refusal` telling why
// and `error` the system's error where it has one, when it cannot be written, is the input
// after all (a link, or another spelling that only opening resolves), or is a file of other
// data. An output that is a symbolic link names the file it points to. The new file has the
// permission bits of the file it replaces, set-user-ID, set-group-ID and sticky bits included
// (of a file that open would make, where none is there); until it is kept or discarded, a
// signal that ends the run (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ and the others
// that end a process by default and can be caught; on Windows Ctrl-C, Ctrl-Break, or the
// console window closed) removes it as it ends the run. An output that no new file may replace (InPlaceCause) is
// written in place once its bytes are held, and such a stop writes them back first and says so
// on the console; one of more than kHeldOutputLimit bytes is refused (TooLargeToHold, with
// `output.inPlace` telling why it was to be written in place).
bool openOutputFile(const std::string& path, std::FILE* input, OutputFile& output, OutputRefusal& refusal, int& error);

// Closes the output's stream, a new file first flushed to the disk, so that what takes the
// output's place is whole even after a crash; false, with the system's `error`, when any of
// it fails.
bool closeOutputFile(OutputFile& output, int& error);

// Puts the new file, closed, in the place of the output; false, with the system's `error`
// and the new file removed, when it cannot. Where there is no new file, an output written in
// place keeps what was written, and what it held goes.
bool keepOutputFile(OutputFile& output, int& error);

// Closes the output's stream if it is open and removes the new file: the output path holds
// what it held before, or nothing where nothing was there. An output written in place in a
// folder gets back what it held (`writtenBack`, or the system's `writeBackError`).
void discardOutputFile(OutputFile& output);

// The bytes of the input path for the output's remark line: the path as typed, and on
// Windows in the ANSI code page when it holds every character of it exactly.
std::string pathForRemark(const std::string& path);

// The files that `file`, a word after --each, names. On Windows, whose command prompt hands
// "*" and "?" to the program, those in its file part match the names in its folder as Windows
// programs match them, in name order and no folder among them, each kept with the folder part
// as typed: "sub\*.net" names "sub\a.net" and "sub\b.net"; empty where the pattern matches
// nothing. Elsewhere the shell has expanded them already: `file` itself.
std::vector<std::string> filesNamedBy(const std::string& file);

}  // namespace tresk

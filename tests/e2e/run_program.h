// Runs a program as a user at a terminal would, and captures what it shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tresk_test {

enum class Terminal {
    Controlling,  // a pseudo-terminal, in raw mode, as the child's controlling terminal
    None,         // no controlling terminal at all
};

struct RunResult {
    int status = -1;          // exit status as the shell sees it (0..255), or 1000 + signal
    bool coreDumped = false;  // ended by a signal that left a core
    std::string console;      // every byte written to the terminal
    std::string standardOutput;
    std::string standardError;
};

// What a test does while the program runs, given the program's process id (to send it a
// signal, say); the program's console is read once it returns.
using WhileRunning = std::function<void(int processId)>;

// Runs `program` with `arguments` in `workDir`, standard output and standard error sent to
// files that are read back, standard input the terminal (or /dev/null without one).
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& workDir,
                     Terminal terminal = Terminal::Controlling, const std::string& launcher = "",
                     const WhileRunning& whileRunning = nullptr);

// What shows that a launcher, not the program, failed, or "" when nothing does. tresk ends
// with 0, 2, 3, 4 or 255, and shows its banner before anything else. A run is Wine's failure
// when a line of the console or of standard error is Wine's own ("wine: failed to open ...",
// "wine client error:...", "wineserver crashed, ...", or its error channel:
// "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018",
// when the address that Wine needs for a new process was taken) and the run either ended
// otherwise or never showed the banner (Wine has been seen to end so with status 0), or when
// it ended with 1 and showed nothing at all, as that same failure does with Wine's messages off.
std::string launcherFailure(const RunResult& run);

// Runs `program` through `launcher` as runProgram does, and runs it again, up to three times
// in all, while the launcher provably failed (launcherFailure); each such run is logged on
// standard error. A run that tresk ended is returned as it is, failing or not.
RunResult runLaunched(const std::string& program, const std::vector<std::string>& arguments, const std::string& workDir,
                      Terminal terminal, const std::string& launcher);

// Runs the program under test: the built tresk, or the one that TRESK_E2E_PROGRAM names,
// started through TRESK_E2E_LAUNCHER when that is set (wine, for tresk.exe; with runLaunched).
RunResult runTresk(const std::vector<std::string>& arguments, const std::string& workDir,
                   Terminal terminal = Terminal::Controlling, const WhileRunning& whileRunning = nullptr);

// True when the program runs under a launcher, whose console host renders the console
// as a screen: its text is then compared without escape sequences and CRs.
bool underLauncher();

// The console text `text` as it is compared: unchanged, or without CRs under a launcher.
std::string asConsole(const std::string& text);

// A fresh, empty folder in `under`, removed with everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& under = "/tmp");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);
// The UTF-8 text `text` as UTF-16 bytes, in either byte order, with or without the byte-order
// mark; empty when `text` is no UTF-8.
std::string utf16Of(const std::string& text, bool bigEndian, bool mark);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace tresk_test

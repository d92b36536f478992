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
    int status = -1;      // exit status as the shell sees it (0..255), or 1000 + signal
    std::string console;  // every byte written to the terminal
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

// Runs the program under test: the built tresk, or the one that TRESK_E2E_PROGRAM names,
// started through TRESK_E2E_LAUNCHER when that is set (wine, for tresk.exe).
RunResult runTresk(const std::vector<std::string>& arguments, const std::string& workDir,
                   Terminal terminal = Terminal::Controlling, const WhileRunning& whileRunning = nullptr);

// True when the program runs under a launcher, whose console host renders the console
// as a screen: its text is then compared without escape sequences and CRs.
bool underLauncher();

// The console text `text` as it is compared: unchanged, or without CRs under a launcher.
std::string asConsole(const std::string& text);

// A fresh, empty folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace tresk_test

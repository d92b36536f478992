// Child process with a pseudo-terminal as its controlling terminal.
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace tresk_test {

namespace {

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

// An unlinked temporary file: the child writes it, the parent reads it back.
int anonymousFile() {
    char name[] = "/tmp/tresk-e2e-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) fail("mkstemp");
    unlink(name);
    return fd;
}

std::string readBack(int fd) {
    std::string bytes;
    char block[65536];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(n));
    close(fd);
    return bytes;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& workDir,
                     Terminal terminal, const std::string& launcher, const WhileRunning& whileRunning) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("posix_openpt");
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) fail("open pty");
    // Raw mode: CR LF reach the master exactly as the program wrote them. Wide, so that a
    // console host that wraps at the terminal's width leaves the messages whole, and a line
    // longer than the console's buffer too.
    termios mode{};
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    winsize size{};
    size.ws_row = 50;
    size.ws_col = 5000;
    ioctl(slave, TIOCSWINSZ, &size);

    int outFd = anonymousFile();
    int errFd = anonymousFile();
    std::vector<char*> argv;
    if (!launcher.empty()) argv.push_back(const_cast<char*>(launcher.c_str()));
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        setsid();
        int in = slave;
        if (terminal == Terminal::Controlling) {
            if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(120);
        } else {
            in = open("/dev/null", O_RDONLY);
        }
        // Wine's console host draws on the terminal it finds on standard error; there,
        // anything written to standard error would show in the console text instead.
        int err = !launcher.empty() && terminal == Terminal::Controlling ? slave : errFd;
        if (dup2(in, 0) < 0 || dup2(outFd, 1) < 0 || dup2(err, 2) < 0) _exit(121);
        if (chdir(workDir.c_str()) != 0) _exit(122);
        execvp(argv[0], argv.data());
        _exit(123);
    }
    close(slave);
    if (whileRunning) whileRunning(static_cast<int>(child));

    RunResult result;
    int status = 0;
    bool ended = false;
    if (terminal == Terminal::Controlling) {
        // Reads until every copy of the terminal has closed, when the master gives EIO. Once
        // the program has ended, only while bytes keep coming: a process that the launcher
        // started beside it (a Wine service, when a run had to start Wine's server) may keep
        // a copy of the terminal open for good.
        constexpr int kQuietAfterEndMs = 3000;
        char block[65536];
        for (;;) {
            pollfd readable{master, POLLIN, 0};
            int events = poll(&readable, 1, ended ? kQuietAfterEndMs : 100);
            if (events < 0 && errno == EINTR) continue;
            if (events == 0) {
                if (ended) break;
                ended = waitpid(child, &status, WNOHANG) == child;
                continue;
            }
            ssize_t n = read(master, block, sizeof block);
            if (n > 0) {
                result.console.append(block, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
    }
    close(master);
    while (!ended && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    result.coreDumped = WIFSIGNALED(status) && WCOREDUMP(status);
    result.standardOutput = readBack(outFd);
    result.standardError = readBack(errFd);
    return result;
}

namespace {

std::string environment(const char* name, const char* otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? value : otherwise;
}

// Drops the escape sequences and CRs that a console host adds when it draws the text.
std::string withoutScreenControls(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') continue;
        if (text[i] != '\x1b') {
            plain += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '[') {
            i += 2;
            while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7e)) ++i;
        } else if (i + 1 < text.size() && text[i + 1] == ']') {
            while (i < text.size() && text[i] != '\a') ++i;
        } else {
            ++i;
        }
    }
    return plain;
}

}  // namespace

bool underLauncher() { return !environment("TRESK_E2E_LAUNCHER", "").empty(); }

std::string launcherFailure(const RunResult& run) {
    bool tresksStatus = false;
    for (int status : {0, 2, 3, 4, 255}) tresksStatus = tresksStatus || run.status == status;
    // tresk shows its banner first on every run, on the console or, without one, on
    // standard error.
    const char* const banner = "Protel Netlist to PADS Ascii Converter";
    const bool bannerShown =
        run.console.find(banner) != std::string::npos || run.standardError.find(banner) != std::string::npos;
    if (tresksStatus && bannerShown) return "";
    for (const std::string* text : {&run.console, &run.standardError}) {
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);) {
            for (const char* wine : {"wine: ", "wine client error", "wineserver", "err:"}) {
                if (line.rfind(wine, 0) == 0) return line;
            }
        }
    }
    if (run.status == 1 && run.console.empty() && run.standardOutput.empty() && run.standardError.empty()) {
        return "status 1 and nothing shown, not even the banner";
    }
    return "";
}

RunResult runLaunched(const std::string& program, const std::vector<std::string>& arguments, const std::string& workDir,
                      Terminal terminal, const std::string& launcher) {
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        RunResult run = runProgram(program, arguments, workDir, terminal, launcher);
        const std::string failure = launcherFailure(run);
        if (failure.empty() || attempt == kAttempts) return run;
        std::cerr << "[ launcher ] " << launcher << " did not run " << program << " (status " << run.status
                  << "): " << failure << "; started again, attempt " << attempt + 1 << " of " << kAttempts << "\n";
    }
}

RunResult runTresk(const std::vector<std::string>& arguments, const std::string& workDir, Terminal terminal,
                   const WhileRunning& whileRunning) {
    const std::string program = environment("TRESK_E2E_PROGRAM", TRESK_BINARY);
    const std::string launcher = environment("TRESK_E2E_LAUNCHER", "");
    // A run that a test steers while it runs is its own: it is never started again.
    RunResult result = launcher.empty() || whileRunning
                           ? runProgram(program, arguments, workDir, terminal, launcher, whileRunning)
                           : runLaunched(program, arguments, workDir, terminal, launcher);
    if (underLauncher()) result.console = withoutScreenControls(result.console);
    return result;
}

std::string asConsole(const std::string& text) { return underLauncher() ? withoutScreenControls(text) : text; }

TempDir::TempDir(const std::string& under) {
    std::string name = under + "/tresk-case-XXXXXX";
    if (!mkdtemp(&name[0])) fail("mkdtemp");
    path_ = name;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string utf16Of(const std::string& text, bool bigEndian, bool mark) {
    std::string bytes;
    auto unit = [&](unsigned value) {
        const char high = static_cast<char>(value >> 8), low = static_cast<char>(value & 0xff);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    };
    if (mark) unit(0xfeff);
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t size = lead < 0x80                   ? 1
                                 : lead >= 0xc2 && lead < 0xe0 ? 2
                                 : lead >= 0xe0 && lead < 0xf0 ? 3
                                 : lead >= 0xf0 && lead < 0xf5 ? 4
                                                               : 0;
        if (size == 0 || i + size > text.size()) return "";
        unsigned code = size == 1 ? lead : lead & (0x7fu >> size);
        for (std::size_t k = 1; k < size; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return "";
            code = code << 6 | (next & 0x3fu);
        }
        const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[size] || (code >= 0xd800 && code < 0xe000) || code > 0x10ffff) return "";
        if (code >= 0x10000) {
            unit(0xd800 + ((code - 0x10000) >> 10));
            unit(0xdc00 + ((code - 0x10000) & 0x3ff));
        } else {
            unit(code);
        }
        i += size;
    }
    return bytes;
}

}  // namespace tresk_test

// The built program, run as a user runs it: real files in a fresh folder, console on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using tresk_test::asConsole;
using tresk_test::readFile;
using tresk_test::runLaunched;
using tresk_test::runTresk;
using tresk_test::TempDir;
using tresk_test::Terminal;
using tresk_test::underLauncher;
using tresk_test::utf16Of;
using tresk_test::writeFile;

namespace {

const std::string kBanner =
    "Protel Netlist to PADS Ascii Converter Ver 0.1\r\n"
    "Free software, provided as is, without warranty of any kind.\r\n"
    "\r\n";

// The console of a usage failure, after the line that names its cause when it has one.
std::string usage(int wordCount, const std::string& cause = "") {
    return kBanner + (cause.empty() ? "" : cause + "\r\n") + "Usage: Tresk Inputfile [Outputfile]\r\n\r\n" +
           std::to_string(wordCount);
}

const std::string kNetlist =
    "[\nU1\nDIP14\n74LS00\n\n\n\n]\n"
    "(\nVCC\nU1-14\n)\n";
const std::string kNetlistAsc =
    "!PADS-POWERPCB-V2005.0-MILS-250L-CP936! NETLIST FILE FROM PADS LOGIC V2005.0\r\n"
    "*REMARK* x.net\r\n\r\n*PART*       ITEMS\r\nU1\t74LS00@DIP14\r\n\r\n*NET*\r\n*SIGNAL* VCC\r\nU1.14 \r\n"
    "*END*     OF ASCII OUTPUT FILE\r\n";
const std::string kNetlistTotals = "\r\n1 components, 1 nets and 1 nodes had been generated.\r\n";
// A limit on the address space, as some tests set, would be exceeded by AddressSanitizer's
// own reservations.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimitable = false;
#else
constexpr bool kAddressSpaceLimitable = true;
#endif

// What an output held before a run: an earlier PADS netlist, which a run may replace.
const std::string kEarlier =
    "!PADS-POWERPCB-V2005.0-MILS-250L-CP936! NETLIST FILE FROM PADS LOGIC V2005.0\r\nlast week's\r\n";

// Every file under `dir` with its bytes, by path relative to `dir`.
std::map<std::string, std::string> filesUnder(const fs::path& dir) {
    std::map<std::string, std::string> files;
    if (!fs::exists(dir)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = readFile(entry.path().string());
    }
    return files;
}

// Every entry of the folder `dir` itself, whatever it is (a link, a pipe, a hidden file), with
// the bytes of a regular file and "" for anything else: a new file left behind shows here.
std::map<std::string, std::string> entriesUnder(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir)) {
        entries[entry.path().filename().string()] =
            entry.is_regular_file() && !entry.is_symlink() ? readFile(entry.path().string()) : "";
    }
    return entries;
}

std::vector<std::string> readArguments(const fs::path& file) {
    std::vector<std::string> arguments;
    std::string text = readFile(file.string());
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// One folder per case under cases/: `about` says what it shows, `args` holds one argument
// per line, `in/` the files it starts with, `out/` the files it must leave (every file at
// the end is in one of them, byte for byte), `console` and `status` what the user sees;
// `cwd`, when there, names the folder under the case's folder that the program runs in.
std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(TRESK_E2E_CASES)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FolderCase : public testing::TestWithParam<std::string> {};

TEST_P(FolderCase, Runs) {
    const fs::path dir = fs::path(TRESK_E2E_CASES) / GetParam();
    SCOPED_TRACE(readFile((dir / "about").string()));
    TempDir work;
    if (fs::exists(dir / "in")) fs::copy(dir / "in", work.path(), fs::copy_options::recursive);
    auto expected = filesUnder(dir / "in");
    for (const auto& [name, bytes] : filesUnder(dir / "out")) expected[name] = bytes;

    std::string cwd = work.path();
    if (fs::exists(dir / "cwd")) cwd += "/" + readArguments(dir / "cwd").front();

    auto run = runTresk(readArguments(dir / "args"), cwd);

    EXPECT_EQ(run.status, std::stoi(readFile((dir / "status").string())));
    EXPECT_EQ(run.console, asConsole(readFile((dir / "console").string())));
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(filesUnder(work.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderCase, testing::ValuesIn(caseNames()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(Examples, BundledExampleConvertsToItsBundledOutput) {
    TempDir work;
    fs::copy(fs::path(TRESK_EXAMPLES) / "board.net", work.path());
    auto run = runTresk({"board.net"}, work.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, asConsole(kBanner + "\r\n6 components, 4 nets and 15 nodes had been generated.\r\n"));
    EXPECT_EQ(readFile(work.path() + "/board.asc"), readFile(std::string(TRESK_EXAMPLES) + "/board.asc"));
}

// Names in any script, in the file and in its folders, given or made, and long paths. The
// remark line holds the input path as typed; tresk.exe writes it in the ANSI code page when
// that holds it exactly (Wine's default is 1252, which holds "é" as the byte E9), and
// otherwise in UTF-8.
TEST(Names, AnyNameConverts) {
    const std::string folder(60, 'f');
    const std::string longFolder = folder + "/" + folder + "/" + folder + "/" + folder + "/" + folder;
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> arguments;  // the input alone when empty
        std::string output;
        std::string remarkOnWindows;  // when it differs from the path as typed
    };
    const Case cases[] = {
        {"Cyrillic", "плата.net", {}, "плата.asc", ""},
        {"Chinese", "板子.net", {}, "板子.asc", ""},
        {"an emoji, outside the Basic Multilingual Plane", "😀.net", {}, "😀.asc", ""},
        {"folders with such names", "папка/板子/😀.net", {}, "папка/板子/😀.asc", ""},
        {"an output named in another script", "плата.net", {"плата.net", "выход 板子 😀.asc"}, "выход 板子 😀.asc", ""},
        {"a name the ANSI code page holds", "café.net", {}, "café.asc", "caf\xe9.net"},
        {"a path of more than 300 characters", longFolder + "/плата.net", {}, longFolder + "/плата.asc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        const fs::path input = fs::u8path(work.path() + "/" + c.input);
        fs::create_directories(input.parent_path());
        fs::copy(fs::path(TRESK_EXAMPLES) / "board.net", input);
        auto run = runTresk(c.arguments.empty() ? std::vector<std::string>{c.input} : c.arguments, work.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.console, asConsole(kBanner + "\r\n6 components, 4 nets and 15 nodes had been generated.\r\n"));
        std::string expected = readFile(std::string(TRESK_EXAMPLES) + "/board.asc");
        const std::string remark = underLauncher() && !c.remarkOnWindows.empty() ? c.remarkOnWindows : c.input;
        expected.replace(expected.find("board.net"), 9, remark);
        EXPECT_TRUE(readFile(work.path() + "/" + c.output) == expected);
    }
}

TEST(Names, TheInputUnderAnotherSpellingIsRefused) {
    std::vector<std::vector<std::string>> spellings = {{"папка/плата.net", "папка/../папка/плата.net"},
                                                       {"папка/плата.net", "./папка//плата.net"}};
    // Windows names ignore case, in every script.
    if (underLauncher()) {
        spellings.push_back({"папка/плата.net", "ПАПКА/ПЛАТА.NET"});
        spellings.push_back({"папка/плата.net", "папка/ПЛАТА.net"});
    }
    for (const auto& arguments : spellings) {
        SCOPED_TRACE(arguments.back());
        TempDir work;
        fs::create_directory(fs::u8path(work.path() + "/папка"));
        writeFile(work.path() + "/" + arguments.front(), kNetlist);
        auto run = runTresk(arguments, work.path());
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.console, asConsole(usage(3, "Output would replace the input: " + arguments.back())));
        EXPECT_EQ(filesUnder(work.path()), (std::map<std::string, std::string>{{"папка/плата.net", kNetlist}}));
    }
}

// Under cron, CI or an IDE there is no console: its text goes to standard error, the same bytes.
// tresk.exe too, as UTF-8: Wine started without a terminal gives it no console.
TEST(Console, WithoutAControllingTerminalTheTextGoesToStandardError) {
    TempDir work;
    writeFile(work.path() + "/x.net", kNetlist);
    auto run = runTresk({"x.net"}, work.path(), Terminal::None);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.standardError, kBanner + kNetlistTotals);
    EXPECT_EQ(readFile(work.path() + "/x.asc"), kNetlistAsc);

    auto refused = runTresk({}, work.path(), Terminal::None);
    EXPECT_EQ(refused.status, 255);
    EXPECT_EQ(refused.standardError, usage(1));
}

// Every character reaches the console as typed or saved, on Linux and on a Windows console
// whatever its code page (it showed nichtda_ü.net as nichtda_ⁿ.net, the code page's
// character for the ANSI byte, and UTF-8 text as box-drawing characters); a byte that is no
// part of UTF-8 is shown as \xHH (a UTF-8 terminal showed it as a replacement character).
TEST(Console, TextBeyondAsciiArrivesAsItsCharacters) {
    const std::string beyondAscii = "Warning: characters beyond ASCII in 1 record(s), which PADS reads as code page 936 "
                                    "(Chinese); first at line 4: ";
    struct Case {
        const char* what;
        std::string input;  // the netlist, saved under the name given, when `saved`
        bool saved;
        std::vector<std::string> arguments;
        int status;
        std::string console;  // after the banner
    };
    const auto comment = [](const std::string& text) { return "[\nR1\n0805\n" + text + "\n\n\n\n]\n"; };
    const Case cases[] = {
        {"a path with a Latin letter", "", false, {"nichtda_ü.net"}, 255, ""},
        {"a path in Cyrillic", "", true, {"плата.net"}, 4,
         "Nothing converted: no component or net block in плата.net (the file is empty)\r\n"},
        {"a comment saved in UTF-8", comment("100µF"), true, {"board.net"}, 0,
         beyondAscii + "\"100µF\"\r\n\r\n1 components, 0 nets and 0 nodes had been generated.\r\n"},
        {"a comment in Chinese", comment("电阻"), true, {"board.net"}, 0,
         beyondAscii + "\"电阻\"\r\n\r\n1 components, 0 nets and 0 nodes had been generated.\r\n"},
        {"a comment saved in code page 1252", comment("100\xb5" "F"), true, {"board.net"}, 0,
         beyondAscii + "\"100\\xB5F\"\r\n\r\n1 components, 0 nets and 0 nodes had been generated.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        const std::string name = c.arguments.front();
        if (c.saved) writeFile(fs::u8path(work.path() + "/" + name).string(), c.input);
        auto run = runTresk(c.arguments, work.path());
        EXPECT_EQ(run.status, c.status);
        const std::string console = c.status == 255 ? usage(2, "Input file not found: " + name) : kBanner + c.console;
        EXPECT_EQ(run.console, asConsole(console));
        // Without a terminal, standard error carries the same bytes, in UTF-8 on Windows too.
        auto logged = runTresk(c.arguments, work.path(), Terminal::None);
        EXPECT_EQ(logged.status, c.status);
        EXPECT_EQ(logged.standardError, console);
    }
}

// A line longer than the console's buffer comes whole and in its place among the others. Under
// Wine, whose console host breaks a line at the terminal's width, it is shorter than the
// terminal is wide.
TEST(Console, LongReportReachesTheTerminalWhole) {
    TempDir work;
    const std::string longNode(underLauncher() ? 4500 : 200000, 'n');
    writeFile(work.path() + "/x.net", "(\nGND\n" + longNode + "\n)\n");
    auto run = runTresk({"x.net"}, work.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.console, asConsole(kBanner + "Malformed net block at line 1:\r\nGND\r\n" + longNode +
                                     "\r\nA node line without \"-\": a node is a designator, \"-\" and a pin, "
                                     "such as U1-14\r\n"));
}

// Output that names the input must be refused before the input is emptied.
TEST(OutputIsInput, EveryFormIsRefusedAndTheInputKept) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        void (*prepare)(const std::string& dir);
    };
    const Case cases[] = {
        {"the same path", {"x.net", "x.net"}, nullptr},
        {"another spelling",
         {"x.net", "./sub/../x.net"},
         [](const std::string& dir) { fs::create_directory(dir + "/sub"); }},
        {"an absolute path", {"x.net", ""}, nullptr},
        {"a symbolic link",
         {"x.net", "link.asc"},
         [](const std::string& dir) { fs::create_symlink("x.net", dir + "/link.asc"); }},
        {"a hard link",
         {"x.net", "hard.asc"},
         [](const std::string& dir) { fs::create_hard_link(dir + "/x.net", dir + "/hard.asc"); }},
        {"a derived name that is the input", {"x.asc"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        std::vector<std::string> arguments = c.arguments;
        if (arguments.size() == 2 && arguments[1].empty()) arguments[1] = work.path() + "/x.net";
        const std::string input = work.path() + "/" + arguments[0];
        writeFile(input, kNetlist);
        if (c.prepare) c.prepare(work.path());
        auto before = filesUnder(work.path());

        auto run = runTresk(arguments, work.path());
        EXPECT_EQ(run.status, 255);
        const std::string output = arguments.size() == 2 ? arguments[1] : "x.asc";
        EXPECT_EQ(run.console, asConsole(usage(static_cast<int>(arguments.size()) + 1,
                                               "Output would replace the input: " + output)));
        EXPECT_EQ(filesUnder(work.path()), before);
    }
}

TEST(OutputIsInput, MissingInputWithItsOwnNameCreatesNothing) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"x.asc"}, {"x.net", "x.net"}, {"x.net", "dangling.asc"}}) {
        TempDir work;
        fs::create_symlink("x.net", work.path() + "/dangling.asc");
        auto run = runTresk(arguments, work.path());
        EXPECT_EQ(run.status, 255) << arguments.back();
        EXPECT_EQ(run.console,
                  asConsole(usage(static_cast<int>(arguments.size()) + 1, "Input file not found: " + arguments[0])));
        EXPECT_FALSE(fs::exists(work.path() + "/x.net")) << arguments.back();
        EXPECT_FALSE(fs::exists(work.path() + "/x.asc")) << arguments.back();
    }
}

// A cause line shows a path or a word with its control bytes spelled out: printed raw, an
// escape sequence in a file name would clear the terminal or move its cursor.
TEST(CommandLine, ControlBytesInACauseLineAreSpelledOut) {
    if (underLauncher()) GTEST_SKIP() << "Wine's console host draws the console as a screen";
    const std::string name = "\x1b[2J\x1b[Hboard.net";
    const std::string shown = "\\x1B[2J\\x1B[Hboard.net";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string cause;
    };
    const Case cases[] = {
        {"not found", {name}, "Input file not found: " + shown},
        {"a folder", {"folder" + name}, "Input is a folder, not a file: folder" + shown},
        {"cannot be written",
         {"x.net", "missing" + name + "/x.asc"},
         "Output file cannot be written: missing" + shown + "/x.asc (the folder missing" + shown + " does not exist)"},
        {"would replace the input", {"same" + name, "./same" + name}, "Output would replace the input: ./same" + shown},
        {"not replaced", {"x.net", "text" + name}, "Not replaced, as it holds no PADS netlist: text" + shown},
        {"an unknown option", {"-" + name}, "Unknown option: -" + shown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        writeFile(work.path() + "/x.net", kNetlist);
        writeFile(work.path() + "/same" + name, kNetlist);
        fs::create_directory(work.path() + "/folder" + name);
        writeFile(work.path() + "/text" + name, "some text\n");
        auto run = runTresk(c.arguments, work.path());
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.console, usage(static_cast<int>(c.arguments.size()) + 1, c.cause));
    }
}

// The system's words for a failure, on Linux and as Wine gives them to tresk.exe.
std::string reason(const std::string& onLinux, const std::string& underWine) {
    return underLauncher() ? underWine : onLinux;
}

const std::string kFullDevice =
    "Error writing output file /dev/full: " + reason("No space left on device", "Disk full") + "\r\n";

TEST(FileFailures, OutputOnAFullDevice) {
    TempDir work;
    writeFile(work.path() + "/x.net", kNetlist);
    auto run = runTresk({"x.net", "/dev/full"}, work.path());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.console, asConsole(kBanner + kFullDevice));
    EXPECT_EQ(readFile(work.path() + "/x.net"), kNetlist);
}

// A device has nothing to empty: the conversion goes on into it.
TEST(FileFailures, OutputToTheNullDevice) {
    TempDir work;
    writeFile(work.path() + "/x.net", kNetlist);
    auto run = runTresk({"x.net", underLauncher() ? "NUL" : "/dev/null"}, work.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, asConsole(kBanner + kNetlistTotals));
}

// Output of many megabytes goes to the file in blocks, written while the conversion goes on;
// every one of them arrives, in order, and a full device refuses them all.
TEST(FileFailures, LongOutputArrivesWholeOrIsAWriteFailure) {
    TempDir work;
    std::string netlist;
    std::string parts;
    std::string signals;
    constexpr int kCount = 60000;
    for (int i = 0; i < kCount; ++i) {
        const std::string n = std::to_string(i);
        netlist += "[\nU" + n + "\nDIP" + n + "\nV" + n + "\n\n\n\n]\n";
        parts += "U" + n + "\tV" + n + "@DIP" + n + "\r\n";
    }
    for (int i = 0; i < kCount; ++i) {
        const std::string n = std::to_string(i);
        netlist += "(\nN" + n + "\nU" + n + "-1\nR" + n + "-2\n)\n";
        signals += std::string(i == 0 ? "\r\n*NET*" : "") + "\r\n*SIGNAL* N" + n + "\r\nU" + n + ".1 R" + n + ".2 ";
    }
    writeFile(work.path() + "/big.net", netlist);
    auto run = runTresk({"big.net"}, work.path());
    EXPECT_EQ(run.status, 0);
    const std::string expected =
        "!PADS-POWERPCB-V2005.0-MILS-250L-CP936! NETLIST FILE FROM PADS LOGIC V2005.0\r\n"
        "*REMARK* big.net\r\n\r\n*PART*       ITEMS\r\n" +
        parts + signals + "\r\n*END*     OF ASCII OUTPUT FILE\r\n";
    const std::string written = readFile(work.path() + "/big.asc");
    EXPECT_GT(written.size(), std::size_t{3} << 20);  // more blocks than the writer has buffers
    EXPECT_TRUE(written == expected) << "the output differs from what was converted";

    run = runTresk({"big.net", "/dev/full"}, work.path());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.console, asConsole(kBanner + kFullDevice));
}

TEST(FileFailures, MalformedBlockOnAFullDeviceIsAWriteFailure) {
    TempDir work;
    writeFile(work.path() + "/x.net", "(\nGND\n");
    auto run = runTresk({"x.net", "/dev/full"}, work.path());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.console, asConsole(kBanner + kFullDevice));
}

TEST(FileFailures, DirectoriesAndFilesInThePathAreUsageFailures) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string cause;
    };
    const Case cases[] = {
        {"a directory as input", {"d", "out.asc"}, "Input is a folder, not a file: d"},
        {"a directory as input, output name made", {"d"}, "Input is a folder, not a file: d"},
        {"a directory as output",
         {"x.net", "d"},
         "Output file cannot be written: d (" + reason("Is a directory", "Access denied") + ")"},
        {"an output whose folder is a file",
         {"x.net", "x.net/out.asc"},
         "Output file cannot be written: x.net/out.asc (" +
             reason("Not a directory", "the folder x.net does not exist") + ")"},
        {"an output in a missing folder",
         {"x.net", "missing/out.asc"},
         "Output file cannot be written: missing/out.asc (the folder missing does not exist)"},
        {"an output in a missing folder of a missing folder",
         {"x.net", "a/b//out.asc"},
         "Output file cannot be written: a/b//out.asc (the folder a/b does not exist)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        writeFile(work.path() + "/x.net", kNetlist);
        fs::create_directory(work.path() + "/d");
        auto run = runTresk(c.arguments, work.path());
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.console, asConsole(usage(static_cast<int>(c.arguments.size()) + 1, c.cause)));
        // Nothing is created or emptied, whichever file was in the way.
        EXPECT_EQ(filesUnder(work.path()), (std::map<std::string, std::string>{{"x.net", kNetlist}}));
    }
}

TEST(FileFailures, InputFromAPipe) {
    if (underLauncher()) GTEST_SKIP() << "a POSIX pipe name means nothing to tresk.exe";
    TempDir work;
    writeFile(work.path() + "/x.net", kNetlist);
    // As a shell passes <(zcat board.net.gz): a /dev/fd name of a pipe.
    auto run = tresk_test::runProgram("/bin/bash", {"-c", "exec \"$0\" <(cat x.net) x.asc", TRESK_BINARY}, work.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, asConsole(kBanner + kNetlistTotals));
    // The remark names the pipe as the shell spelled it, /dev/fd/63 or so.
    const std::string output = readFile(work.path() + "/x.asc");
    const std::string remark = "*REMARK* x.net\r\n";
    const std::size_t afterRemark = output.find("\r\n", output.find("*REMARK* /dev/fd/")) + 2;
    EXPECT_EQ(output.substr(afterRemark), kNetlistAsc.substr(kNetlistAsc.find(remark) + remark.size()));
}

// An input that is there but cannot be opened is told apart from one that is not there: a
// path through a file (ENOTDIR), which no permission can hide from a test run as root.
TEST(FileFailures, AnInputThatCannotBeOpenedIsNamed) {
    if (underLauncher()) GTEST_SKIP() << "Windows finds no such path";
    TempDir work;
    writeFile(work.path() + "/x.net", kNetlist);
    auto run = runTresk({"x.net/y.net", "out.asc"}, work.path());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.console, usage(3, "Input file cannot be read: x.net/y.net (Not a directory)"));
    EXPECT_EQ(filesUnder(work.path()), (std::map<std::string, std::string>{{"x.net", kNetlist}}));
}

// A read that fails midway is a read failure, never the end of the input: /proc/self/mem
// opens, and its first read fails (Wine passes the file and its failure on to tresk.exe).
const std::string kReadFailure =
    "Error reading input file /proc/self/mem: " + reason("Input/output error", "Not ready") + "\r\n";

TEST(FileFailures, AReadThatFailsIsAReadFailure) {
    TempDir work;
    auto run = runTresk({"/proc/self/mem", "out.asc"}, work.path());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.console, asConsole(kBanner + kReadFailure));
}

TEST(FileFailures, InputFromAFifo) {
    TempDir work;
    const std::string fifo = work.path() + "/x.net";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t writer = fork();
    if (writer == 0) {
        writeFile(fifo, kNetlist);
        _exit(0);
    }
    auto run = runTresk({"x.net", "x.asc"}, work.path());
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, asConsole(kBanner + kNetlistTotals));
    EXPECT_EQ(readFile(work.path() + "/x.asc"), kNetlistAsc);
}

// The output is written to a new file beside it, which takes its place only once the run ends
// with its output kept (status 0 or 2): a run that fails or is stopped leaves it as it was.

// The new files in `dir`: hidden ones named after the output, ".out.asc.XXXXXX".
std::vector<std::string> newFilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".out.asc.", 0) == 0) names.push_back(name);
    }
    return names;
}

// Whether the core of a signal is written as a file in the process's own folder, where a
// test can see it: core files named without a folder, no limit to keep them from being
// written, and no AddressSanitizer, which turns them off.
bool coresAreWrittenHere() {
    rlimit limit{};
    const std::string pattern = readFile("/proc/sys/kernel/core_pattern");
    return kAddressSpaceLimitable && getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_max == RLIM_INFINITY &&
           !pattern.empty() && pattern.find_first_of("|/") == std::string::npos;
}

// Removes the cores in `dir` ("core", "core.PID"); true when there was one.
bool removeCores(const std::string& dir) {
    std::vector<fs::path> cores;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind("core", 0) == 0) cores.push_back(entry.path());
    }
    for (const fs::path& core : cores) fs::remove(core);
    return !cores.empty();
}

// A run signalled while it converts: what it did, and how many new files were there when the
// signal came.
struct SignalledRun {
    tresk_test::RunResult run;
    std::size_t newFilesSeen = 0;
};

// Starts tresk, reading in.net, with what the test does while it runs.
using SignalledStart = std::function<tresk_test::RunResult(const tresk_test::WhileRunning&)>;

// Runs tresk as `start` starts it in `dir`, where in.net is a FIFO, held open, through which
// tresk reads part of the netlist; once it has made its new file, the FIFO certain to keep it
// waiting there, `stopping` is sent to it, and then the rest of the netlist, `rest`, is
// written, the FIFO closed.
SignalledRun runSignalledMidway(const std::string& dir, const SignalledStart& start, int stopping,
                                const std::string& rest) {
    const std::string fifo = dir + "/in.net";
    SignalledRun signalled;
    if (mkfifo(fifo.c_str(), 0600) != 0) return signalled;
    int writing = -1;
    signalled.run = start([&](int processId) {
            writing = open(fifo.c_str(), O_WRONLY);  // waits until tresk opens it
            const std::string part = "[\nU1\nDIP14\n74LS00\n\n\n\n]\n(\nVCC\nU1-14\n";
            if (writing < 0 || write(writing, part.data(), part.size()) != static_cast<ssize_t>(part.size())) return;
            std::vector<std::string> seen;
            for (int wait = 0; wait < 1000 && seen.empty(); ++wait) {
                seen = newFilesIn(dir);
                if (seen.empty()) usleep(10000);
            }
            signalled.newFilesSeen = seen.size();
            kill(processId, stopping);
            if (rest.empty()) return;
            // A reader that the signal ended is no failure of the test's own.
            const auto before = signal(SIGPIPE, SIG_IGN);
            [[maybe_unused]] const ssize_t written = write(writing, rest.data(), rest.size());
            signal(SIGPIPE, before);
            close(writing);
            writing = -1;
        });
    if (writing >= 0) close(writing);
    return signalled;
}

// The same, tresk started by `script` ("$0" is tresk).
SignalledRun runSignalledMidway(const std::string& dir, const std::string& script, int stopping,
                                const std::string& rest) {
    return runSignalledMidway(
        dir,
        [&](const tresk_test::WhileRunning& whileRunning) {
            return tresk_test::runProgram("/bin/bash", {"-c", script, TRESK_BINARY}, dir, Terminal::Controlling, "",
                                          whileRunning);
        },
        stopping, rest);
}

// Every signal that ends a process by default and can be caught takes the new file with it,
// and ends tresk as it would have ended it without a handler: by the signal, with its core
// where the signal makes one. (SIGQUIT, Ctrl-\, and the rest after SIGINT, SIGTERM and
// SIGHUP, were not caught, and left the new file in the folder.)
TEST(Replace, ARunStoppedByASignalLeavesTheOldOutputWhole) {
    if (underLauncher()) GTEST_SKIP() << "POSIX signals; tresk.exe handles the console's Ctrl-C instead";
    struct Case {
        int stopping;
        bool core;  // whether the signal's default action leaves a core
    };
    const Case cases[] = {{SIGINT, false},  {SIGTERM, false}, {SIGHUP, false},    {SIGQUIT, true},
                          {SIGPIPE, false}, {SIGALRM, false}, {SIGUSR1, false},   {SIGUSR2, false},
                          {SIGXCPU, true},  {SIGXFSZ, true},  {SIGVTALRM, false}, {SIGPROF, false}};
    const bool cores = coresAreWrittenHere();
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.stopping));
        TempDir work;
        writeFile(work.path() + "/out.asc", kEarlier);
        const auto signalled = runSignalledMidway(
            work.path(), std::string(cores ? "ulimit -c unlimited; " : "ulimit -c 0; ") + "exec \"$0\" in.net out.asc",
            c.stopping, "");
        EXPECT_EQ(signalled.newFilesSeen, 1u) << "the new file, made while tresk converts";
        EXPECT_EQ(signalled.run.status, 1000 + c.stopping) << "ended by the signal, as without a handler";
        if (cores) {
            EXPECT_EQ(signalled.run.coreDumped, c.core);
            EXPECT_EQ(removeCores(work.path()), c.core);
        }
        EXPECT_EQ(entriesUnder(work.path()),
                  (std::map<std::string, std::string>{{"in.net", ""}, {"out.asc", kEarlier}}));
    }
}

// tresk.exe stopped by the console's Ctrl-C, which Wine hands it for SIGINT, takes the new file
// with it; the output keeps what it held.
TEST(Replace, ACtrlCLeavesTheOldOutputWhole) {
    if (!underLauncher()) GTEST_SKIP() << "the Windows console's Ctrl-C; POSIX signals are tested above";
    TempDir work;
    writeFile(work.path() + "/out.asc", kEarlier);
    const auto signalled = runSignalledMidway(
        work.path(),
        [&](const tresk_test::WhileRunning& whileRunning) {
            return runTresk({"in.net", "out.asc"}, work.path(), Terminal::Controlling, whileRunning);
        },
        SIGINT, "");
    EXPECT_EQ(signalled.newFilesSeen, 1u) << "the new file, made while tresk converts";
    EXPECT_EQ(signalled.run.console, asConsole(kBanner));
    EXPECT_EQ(entriesUnder(work.path()), (std::map<std::string, std::string>{{"in.net", ""}, {"out.asc", kEarlier}}));
}

// A signal ignored by whoever started tresk (nohup, trap '' HUP, a background job, which
// ignores SIGINT and SIGQUIT) stays ignored: the run goes on and replaces the output. (The
// handler was once installed all the same, and a SIGHUP under nohup ended the run.)
TEST(Replace, ASignalIgnoredWhenTreskStartsStaysIgnored) {
    if (underLauncher()) GTEST_SKIP() << "POSIX signals";
    std::string converted = kNetlistAsc;
    converted.replace(converted.find("x.net"), 5, "in.net");
    for (const int ignored : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        SCOPED_TRACE(strsignal(ignored));
        TempDir work;
        writeFile(work.path() + "/out.asc", kEarlier);
        const auto signalled = runSignalledMidway(
            work.path(), "trap '' " + std::to_string(ignored) + "; ulimit -c 0; exec \"$0\" in.net out.asc", ignored,
            ")\n");
        EXPECT_EQ(signalled.newFilesSeen, 1u);
        EXPECT_EQ(signalled.run.status, 0);
        EXPECT_EQ(signalled.run.console, kBanner + kNetlistTotals);
        EXPECT_EQ(entriesUnder(work.path()),
                  (std::map<std::string, std::string>{{"in.net", ""}, {"out.asc", converted}}));
    }
}

// A write past the limit on a file's size (ulimit -f) ends the run with SIGXFSZ, and its new
// file goes with it. (It was left in the folder, at the limit's size.)
TEST(Replace, ARunPastTheFileSizeLimitLeavesTheOldOutputWhole) {
    if (underLauncher()) GTEST_SKIP() << "a POSIX limit";
    TempDir work;
    std::string netlist;
    for (int i = 0; i < 20000; ++i) {
        const std::string n = std::to_string(i);
        netlist += "[\nU" + n + "\nDIP" + n + "\nV" + n + "\n\n\n\n]\n";
    }
    writeFile(work.path() + "/big.net", netlist);
    writeFile(work.path() + "/out.asc", kEarlier);
    // 100 KiB, a quarter of the output.
    const auto run = tresk_test::runProgram(
        "/bin/bash", {"-c", "ulimit -c 0; ulimit -f 100; exec \"$0\" big.net out.asc", TRESK_BINARY}, work.path());
    EXPECT_EQ(run.status, 1000 + SIGXFSZ);
    auto entries = entriesUnder(work.path());
    // The input compared apart: a difference of 400 KB would be shown line by line.
    EXPECT_TRUE(entries["big.net"] == netlist);
    entries.erase("big.net");
    EXPECT_EQ(entries, (std::map<std::string, std::string>{{"out.asc", kEarlier}}));
}

// Each run that ends with status 3 leaves the output as it was, and no new file: a read that
// fails, and a line longer than memory (under a POSIX limit on the address space).
TEST(Replace, AFailedRunLeavesTheOldOutputWhole) {
    const std::string longerThanMemory =
        "ulimit -v 300000; exec \"$0\" <(printf '[\\nR1\\n0805\\n'; head -c 1000000000 /dev/zero | tr '\\0' x) out.asc";
    for (const bool outOfMemory : {false, true}) {
        if (outOfMemory && (underLauncher() || !kAddressSpaceLimitable)) continue;
        TempDir work;
        writeFile(work.path() + "/out.asc", kEarlier);
        const auto run = outOfMemory
                             ? tresk_test::runProgram("/bin/bash", {"-c", longerThanMemory, TRESK_BINARY}, work.path())
                             : runTresk({"/proc/self/mem", "out.asc"}, work.path());
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.console, asConsole(kBanner + (outOfMemory ? "Out of memory at line 4\r\n" : kReadFailure)));
        EXPECT_EQ(entriesUnder(work.path()), (std::map<std::string, std::string>{{"out.asc", kEarlier}}));
    }
}

// A run that stopped part-way counted only what it read: each count says the line it covers up
// to (they were told as if of the whole board: 1709 "@" of 63,989). A run that read everything
// and failed after, at its last write, counts the whole input, as it says.
TEST(Replace, AFailedRunTellsItsCountsUpToTheLineWhereItStopped) {
    std::string manyParts;
    constexpr int kParts = 300000;
    for (int i = 0; i < kParts; ++i) manyParts += "[\nR" + std::to_string(i) + "\n0805\n1K@1%\n\n\n\n]\n";
    const std::string longerThanMemory =
        "ulimit -v 300000; exec \"$0\" <(printf '[\\nR1\\n0805\\n1K@1%%\\n\\n\\n\\n]\\n[\\nR2\\n0805\\n'; "
        "head -c 1000000000 /dev/zero | tr '\\0' x) out.asc";
    const std::string firstAt = "; first at line 4: \"1K@1%\"\r\n";
    struct Case {
        const char* what;
        std::string input;  // for a run into /dev/full
        std::string script; // or the run
        std::string console;  // a regular expression, after the banner
    };
    const Case cases[] = {
        {"a disk full part-way", manyParts, "",
         "Warning: \"@\" in ([0-9]+) comment\\(s\\), which PADS reads as the start of the footprint, up to line "
         "([0-9]+), where the run stopped; first at line 4: \"1K@1%\"\r\n" +
             kFullDevice},
        {"a disk full at the last write, the whole input read", "[\nR1\n0805\n1K@1%\n\n\n\n]\n", "",
         "Warning: \"@\" in 1 comment\\(s\\), which PADS reads as the start of the footprint; first at line 4: "
         "\"1K@1%\"\r\n" +
             kFullDevice},
        {"memory gone at a line", "", longerThanMemory,
         "Warning: \"@\" in 1 comment\\(s\\), which PADS reads as the start of the footprint, up to line 12, where "
         "the run stopped; first at line 4: \"1K@1%\"\r\nOut of memory at line 12\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.script.empty() && (underLauncher() || !kAddressSpaceLimitable)) continue;
        TempDir work;
        writeFile(work.path() + "/in.net", c.input);
        const auto run = c.script.empty()
                             ? runTresk({"in.net", "/dev/full"}, work.path())
                             : tresk_test::runProgram("/bin/bash", {"-c", c.script, TRESK_BINARY}, work.path());
        EXPECT_EQ(run.status, 3);
        std::smatch counts;
        const std::string console = run.console;
        ASSERT_TRUE(std::regex_match(console, counts, std::regex(asConsole(kBanner + c.console)))) << console;
        if (counts.size() == 3) {
            // As many parts as the lines up to the stop hold, and fewer than the input's.
            const long upTo = std::stol(counts[2]);
            EXPECT_LE(std::labs(std::stol(counts[1]) - upTo / 8), 1);
            EXPECT_LT(upTo, 8L * kParts);
        }
    }
}

// A replaced file keeps its permission bits; a new one gets what open would give it, 0666
// less the umask.
TEST(Replace, PermissionBitsAreKept) {
    if (underLauncher()) GTEST_SKIP() << "POSIX permission bits";
    struct Case {
        const char* what;
        bool outputThere;
        mode_t mode;  // of the output there, or the umask of the run
        mode_t expected;
    };
    const Case cases[] = {
        {"a file only its owner reads", true, 0600, 0600},
        {"a file the group writes", true, 0664, 0664},
        // The whole mode, not only its last nine bits (a 6755 once became 755).
        {"a file with its set-user-ID and set-group-ID bits", true, 06755, 06755},
        {"a file with its sticky bit", true, 01640, 01640},
        {"a new file, umask 022", false, 022, 0644},
        {"a new file, umask 077", false, 077, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        writeFile(work.path() + "/x.net", kNetlist);
        const std::string output = work.path() + "/out.asc";
        if (c.outputThere) {
            writeFile(output, kEarlier);
            chmod(output.c_str(), c.mode);
        }
        const mode_t before = umask(c.outputThere ? 022 : c.mode);
        auto run = runTresk({"x.net", "out.asc"}, work.path());
        umask(before);
        EXPECT_EQ(run.status, 0);
        struct stat written {};
        ASSERT_EQ(stat(output.c_str(), &written), 0);
        EXPECT_EQ(written.st_mode & 07777, c.expected);
        EXPECT_EQ(entriesUnder(work.path()),
                  (std::map<std::string, std::string>{{"x.net", kNetlist}, {"out.asc", kNetlistAsc}}));
    }
}

// The set-user-ID and set-group-ID bits of a file of someone else's are not given to the file
// that replaces it, which is the replacing user's: a netlist never becomes a file that runs as
// root. The other bits are kept. Both the owner and the group must be the new file's: a file of
// the user's own in another group, or of another user's in the user's group, keeps neither bit
// either (with one of the two compared alone, its set-group-ID or set-user-ID bit was given to a
// file of root's).
TEST(Replace, AnotherUsersSetUserIdIsNotMadeTheReplacingUsers) {
    if (underLauncher() || geteuid() != 0) GTEST_SKIP() << "needs root, to replace another user's file";
    const std::pair<uid_t, gid_t> owners[] = {{65534, 65534}, {65534, 0}, {0, 65534}};
    for (const auto& [user, group] : owners) {
        SCOPED_TRACE(std::to_string(user) + ":" + std::to_string(group));
        TempDir work;
        writeFile(work.path() + "/x.net", kNetlist);
        const std::string output = work.path() + "/out.asc";
        writeFile(output, kEarlier);
        ASSERT_EQ(chown(output.c_str(), user, group), 0);
        ASSERT_EQ(chmod(output.c_str(), 07755), 0);
        auto run = runTresk({"x.net", "out.asc"}, work.path());
        EXPECT_EQ(run.status, 0);
        struct stat written {};
        ASSERT_EQ(stat(output.c_str(), &written), 0);
        EXPECT_EQ(written.st_mode & 07777, 01755u);
        EXPECT_EQ(readFile(output), kNetlistAsc);
    }
}

// An output that is a symbolic link replaces the file the link points to; the link stays. A
// relative link is read from its own folder, not the working one (once, with the link in
// another folder, the file was written in place through it, or made in the working folder).
TEST(Replace, ALinkedOutputReplacesTheFileItPointsTo) {
    if (underLauncher()) GTEST_SKIP() << "Wine shows a Unix link as the file it points to";
    struct Case {
        const char* what;
        std::string output;  // the link named as output
        std::string link;    // what it points to; "/" first: in the test's folder
        std::string target;  // the file that is written, in the folder
        std::string second;  // a link out.asc's target is itself, when not empty; "-": no file there yet
    };
    const Case cases[] = {
        {"a file beside it", "out.asc", "target.asc", "target.asc", ""},
        {"a file in another folder", "out.asc", "sub/target.asc", "sub/target.asc", ""},
        {"a link to a link", "out.asc", "sub/link.asc", "sub/target.asc", "target.asc"},
        {"a link whose file is not there yet", "out.asc", "target.asc", "target.asc", "-"},
        {"a relative link in another folder", "sub/out.asc", "target.asc", "sub/target.asc", ""},
        {"a relative link in another folder, its file not there yet", "sub/out.asc", "target.asc", "sub/target.asc",
         "-"},
        {"a relative link in another folder to a folder beside that one", "sub/out.asc", "../other/target.asc",
         "other/target.asc", ""},
        {"an absolute link in another folder", "sub/out.asc", "/other/target.asc", "other/target.asc", ""},
        {"an absolute link in another folder, its file not there yet", "sub/out.asc", "/other/target.asc",
         "other/target.asc", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        fs::create_directory(work.path() + "/sub");
        fs::create_directory(work.path() + "/other");
        writeFile(work.path() + "/x.net", kNetlist);
        const std::string link = c.link[0] == '/' ? work.path() + c.link : c.link;
        const std::string output = work.path() + "/" + c.output;
        fs::create_symlink(link, output);
        // A file of the target's name in the working folder too, where it is not the one meant.
        if (c.target != "target.asc") writeFile(work.path() + "/target.asc", kEarlier);
        if (c.second.empty()) writeFile(work.path() + "/" + c.target, kEarlier);
        if (!c.second.empty() && c.second != "-") {
            fs::create_symlink(c.second, fs::path(output).parent_path() / c.link);
            writeFile(work.path() + "/" + c.target, kEarlier);
        }
        struct stat before {};
        const bool there = stat((work.path() + "/" + c.target).c_str(), &before) == 0;
        auto run = runTresk({"x.net", c.output}, work.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(fs::is_symlink(output));
        EXPECT_EQ(fs::read_symlink(output), link);
        EXPECT_EQ(readFile(work.path() + "/" + c.target), kNetlistAsc);
        // Replaced by a new file, not written in place.
        struct stat after {};
        ASSERT_EQ(stat((work.path() + "/" + c.target).c_str(), &after), 0);
        if (there) {
            EXPECT_NE(after.st_ino, before.st_ino);
        }
        if (c.target != "target.asc") {
            EXPECT_EQ(readFile(work.path() + "/target.asc"), kEarlier);
        }
        for (const char* folder : {"", "/sub", "/other"}) EXPECT_TRUE(newFilesIn(work.path() + folder).empty());
    }
}

// A run that converts nothing leaves the file a relative link in another folder points to as
// it was. (Read from the working folder, the link named no file there, the output was written
// in place through it, and the 154 bytes of an empty netlist took the place of the old one.)
TEST(Replace, ARunThatConvertsNothingLeavesALinkedOutputInAnotherFolderWhole) {
    if (underLauncher()) GTEST_SKIP() << "Wine shows a Unix link as the file it points to";
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "an absolute link" : "a relative link");
        TempDir work;
        fs::create_directory(work.path() + "/sub");
        writeFile(work.path() + "/in.net", "no block here\n");
        writeFile(work.path() + "/sub/out.asc", kNetlistAsc);
        fs::create_symlink(absolute ? work.path() + "/sub/out.asc" : "out.asc", work.path() + "/sub/link.asc");
        auto run = runTresk({"in.net", "sub/link.asc"}, work.path());
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(readFile(work.path() + "/sub/out.asc"), kNetlistAsc);
        EXPECT_TRUE(fs::is_symlink(work.path() + "/sub/link.asc"));
        EXPECT_EQ(entriesUnder(work.path() + "/sub"),
                  (std::map<std::string, std::string>{{"link.asc", ""}, {"out.asc", kNetlistAsc}}));
        EXPECT_EQ(entriesUnder(work.path()),
                  (std::map<std::string, std::string>{{"in.net", "no block here\n"}, {"sub", ""}}));
    }
}

// A link that points into a folder that is not there is refused with the system's reason for
// it. (It was once told as "the folder . does not exist", of the link's own folder.)
TEST(Replace, ADanglingLinkIntoAMissingFolderIsRefusedWithTheSystemsReason) {
    if (underLauncher()) GTEST_SKIP() << "Wine shows a Unix link as the file it points to";
    for (const std::string output : {"out.asc", "sub/out.asc"}) {
        SCOPED_TRACE(output);
        TempDir work;
        fs::create_directory(work.path() + "/sub");
        writeFile(work.path() + "/x.net", kNetlist);
        fs::create_symlink("nowhere/x.asc", work.path() + "/" + output);
        auto run = runTresk({"x.net", output}, work.path());
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.console, usage(3, "Output file cannot be written: " + output + " (No such file or directory)"));
        EXPECT_EQ(filesUnder(work.path()), (std::map<std::string, std::string>{{"x.net", kNetlist}}));
        EXPECT_TRUE(fs::is_symlink(work.path() + "/" + output));
    }
}

// /dev/stdout is a link to whatever standard output is: a pipe is written as it is, and so is
// a file that has no name in a folder (the harness's own, deleted when made). No file is made.
TEST(Replace, StandardOutputByItsNameIsWrittenAsItIs) {
    if (underLauncher()) GTEST_SKIP() << "POSIX names of the standard streams";
    for (const std::string script : {"\"$0\" x.net /dev/stdout | cat", "exec \"$0\" x.net /dev/stdout"}) {
        SCOPED_TRACE(script);
        TempDir work;
        writeFile(work.path() + "/x.net", kNetlist);
        auto run = tresk_test::runProgram("/bin/bash", {"-c", script, TRESK_BINARY}, work.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.standardOutput, kNetlistAsc);
        EXPECT_EQ(entriesUnder(work.path()), (std::map<std::string, std::string>{{"x.net", kNetlist}}));
    }
}

// Runs tresk as a user whom permissions bind: as root, through setpriv as nobody.
tresk_test::RunResult runBoundByPermissions(const std::vector<std::string>& arguments, const std::string& workDir,
                                            const tresk_test::WhileRunning& whileRunning = nullptr) {
    if (geteuid() != 0) return runTresk(arguments, workDir, Terminal::Controlling, whileRunning);
    std::vector<std::string> words = {"--reuid=65534", "--regid=65534", "--clear-groups", TRESK_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return tresk_test::runProgram("/usr/bin/setpriv", words, workDir, Terminal::Controlling, "", whileRunning);
}

// What the console says before converting into out.asc in place, in a folder that takes no
// new file.
const std::string kWritingInPlace =
    "Writing out.asc in place, as the folder . takes no new file: what it holds now is written back if the run "
    "fails\r\n";

bool permissionsCanBind() { return geteuid() != 0 || (!underLauncher() && fs::exists("/usr/bin/setpriv")); }

// Where the folder takes no new file but holds a file that can be written, the output is
// written in place; and what permissions refuse is named with the system's reason.
TEST(Replace, PermissionsDecideWhatIsWrittenAndNameWhatIsRefused) {
    if (!permissionsCanBind())
        GTEST_SKIP() << "as root, permissions bind only through setpriv, which Wine's prefix refuses";
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t inputMode;
        mode_t outputMode;  // 0 for no output there
        int status;
        std::string console;
        std::string output;  // what out.asc holds at the end, if it is there
    };
    const std::string denied = reason("Permission denied", "Access denied");
    const std::string converted = kNetlistAsc;
    const Case cases[] = {
        {"a folder that takes no new file: written in place", 0555, 0644, 0666, 0,
         kBanner + kWritingInPlace + kNetlistTotals, converted},
        {"a folder that takes no new file and no output there", 0555, 0644, 0, 255,
         usage(3, "Output file cannot be written: out.asc (" + denied + ")"), ""},
        {"an output that may not be written", 0777, 0644, 0444, 255,
         usage(3, "Output file cannot be written: out.asc (" + denied + ")"), kEarlier},
        {"an output whose first bytes may not be read, to know it for a PADS netlist", 0777, 0644, 0200, 255,
         usage(3, "Output file cannot be written: out.asc (" + denied + ")"), kEarlier},
        {"an input that may not be read", 0777, 0, 0666, 255,
         usage(3, "Input file cannot be read: x.net (" + denied + ")"), kEarlier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        chmod(work.path().c_str(), 0755);
        const std::string folder = work.path() + "/folder";
        fs::create_directory(folder);
        writeFile(folder + "/x.net", kNetlist);
        chmod((folder + "/x.net").c_str(), c.inputMode);
        if (c.outputMode != 0) {
            writeFile(folder + "/out.asc", kEarlier);
            chmod((folder + "/out.asc").c_str(), c.outputMode);
        }
        chmod(folder.c_str(), c.folderMode);
        auto run = runBoundByPermissions({"x.net", "out.asc"}, folder);
        chmod(folder.c_str(), 0755);
        // Read back as the test's own user, who may be the one the modes bind.
        chmod((folder + "/x.net").c_str(), 0644);
        if (c.outputMode != 0) chmod((folder + "/out.asc").c_str(), 0644);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.console, asConsole(c.console));
        std::map<std::string, std::string> expected = {{"x.net", kNetlist}};
        if (c.outputMode != 0) expected["out.asc"] = c.output;
        EXPECT_EQ(entriesUnder(folder), expected);
    }
}

// An output that no new file may replace is written in place, its bytes held first: a run
// that fails gives them back, and says so (they were lost: an 18.5 MB partial netlist without
// *END* stood in place of the old one, and nothing was said). In a sticky folder, another
// user's output is written in place too: the rename that would put a new file there is refused
// (it failed after the whole conversion, "Operation not permitted", status 3).
TEST(Replace, AnOutputWrittenInPlaceGetsBackWhatItHeldWhenTheRunFails) {
    if (!permissionsCanBind())
        GTEST_SKIP() << "as root, permissions bind only through setpriv, which Wine's prefix refuses";
    const std::string sticky =
        "Writing out.asc in place, as the folder . is sticky and out.asc is another user's, which no new file may "
        "replace: what it holds now is written back if the run fails\r\n";
    const std::string nothing =
        "Nothing converted: no component or net block in x.net (none of its 1 line(s) begins a block)\r\n";
    const std::string writtenBack = "out.asc holds again what it held before the run\r\n";
    const std::string tooLarge =
        "Output file cannot be written: out.asc (the folder . takes no new file, and at over 64 MiB it is too large "
        "to hold while it is written in place)";
    struct Case {
        const char* what;
        mode_t folderMode;
        std::string input;  // "" for a file that cannot be read
        std::string earlier;
        int status;
        std::string console;  // after the banner
        std::string output;
    };
    const std::string kLarge = kEarlier + std::string(std::size_t{64} << 20, 'x');
    const std::string kLargest = kLarge.substr(0, std::size_t{64} << 20);
    const Case cases[] = {
        {"nothing converted", 0555, "just text\n", kEarlier, 4,
         kWritingInPlace + nothing + writtenBack,
         kEarlier},
        {"a read that fails", 0555, "", kEarlier, 3,
         kWritingInPlace + kReadFailure + writtenBack,
         kEarlier},
        {"an empty output, nothing converted: empty again", 0555, "just text\n", "", 4,
         kWritingInPlace + nothing + writtenBack,
         ""},
        {"an output longer than the netlist written over it: cut where the netlist ends", 0555, kNetlist,
         kEarlier + std::string(4000, 'x'), 0, kWritingInPlace + kNetlistTotals, kNetlistAsc},
        {"an output too large to hold: refused, untouched", 0555, kNetlist, kLarge, 255, usage(3, tooLarge).substr(kBanner.size()),
         kLarge},
        {"an output of just 64 MiB: held, and written in place", 0555, kNetlist, kLargest, 0,
         kWritingInPlace + kNetlistTotals, kNetlistAsc},
        {"another user's output in a sticky folder: written in place", 01777, kNetlist, kEarlier, 0,
         sticky + kNetlistTotals, kNetlistAsc},
        {"another user's output in a sticky folder, nothing converted", 01777, "just text\n", kEarlier, 4,
         sticky + nothing + writtenBack,
         kEarlier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only root makes a file of another user's, to stand in a sticky folder.
        if (c.folderMode == 01777 && geteuid() != 0) continue;
        TempDir work;
        chmod(work.path().c_str(), 0755);
        const std::string folder = work.path() + "/folder";
        fs::create_directory(folder);
        if (!c.input.empty()) writeFile(folder + "/x.net", c.input);
        writeFile(folder + "/out.asc", c.earlier);
        chmod((folder + "/out.asc").c_str(), 0666);
        chmod(folder.c_str(), c.folderMode);
        auto run = runBoundByPermissions({c.input.empty() ? "/proc/self/mem" : "x.net", "out.asc"}, folder);
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.console, asConsole(kBanner + c.console));
        std::map<std::string, std::string> expected = {{"out.asc", c.output}};
        if (!c.input.empty()) expected["x.net"] = c.input;
        EXPECT_TRUE(entriesUnder(folder) == expected);
    }
}

// A run stopped by a signal while it writes an output in place writes back what it held, and
// says so. A FIFO input held open makes the moment certain: tresk has read more of the netlist
// than its first output block holds, and written that block over the old netlist. Wine hands
// SIGINT to tresk.exe as the console's Ctrl-C.
TEST(Replace, ARunStoppedByASignalGivesAnOutputWrittenInPlaceBackWhatItHeld) {
    if (!permissionsCanBind())
        GTEST_SKIP() << "as root, permissions bind only through setpriv, which Wine's prefix refuses";
    std::string parts;
    while (parts.size() < (std::size_t{3} << 20)) parts += "[\nU1\nDIP14\n74LS00\n\n\n\n]\n";
    for (const int stopping : underLauncher() ? std::vector<int>{SIGINT} : std::vector<int>{SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(stopping));
        TempDir work;
        chmod(work.path().c_str(), 0755);
        const std::string folder = work.path() + "/folder";
        fs::create_directory(folder);
        const std::string fifo = folder + "/in.net";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        chmod(fifo.c_str(), 0666);
        writeFile(folder + "/out.asc", kEarlier);
        chmod((folder + "/out.asc").c_str(), 0666);
        chmod(folder.c_str(), 0555);
        int writing = -1;
        bool writtenOver = false;
        auto run = runBoundByPermissions({"in.net", "out.asc"}, folder, [&](int processId) {
            writing = open(fifo.c_str(), O_WRONLY);  // waits until tresk opens it
            if (writing < 0 || write(writing, parts.data(), parts.size()) != static_cast<ssize_t>(parts.size())) return;
            for (int wait = 0; wait < 1000 && !writtenOver; ++wait) {
                writtenOver = readFile(folder + "/out.asc").rfind("!PADS-POWERPCB-V2005.0-MILS-250L-CP936! NETLIST FILE "
                                                                  "FROM PADS LOGIC V2005.0\r\n*REMARK* in.net",
                                                                  0) == 0;
                if (!writtenOver) usleep(10000);
            }
            kill(processId, stopping);
        });
        if (writing >= 0) close(writing);
        chmod(folder.c_str(), 0755);
        EXPECT_TRUE(writtenOver) << "out.asc, written over while tresk converts";
        // Under Wine the status is that of Wine's own handler, which ends the process after tresk's.
        if (!underLauncher()) {
            EXPECT_EQ(run.status, 1000 + stopping) << "ended by the signal, as without a handler";
        }
        EXPECT_EQ(run.console, asConsole(kBanner + kWritingInPlace +
                                         "Stopped: the output holds again what it held before the run\r\n"));
        EXPECT_TRUE(readFile(folder + "/out.asc") == kEarlier);
    }
}

}  // namespace

namespace {

// The records of the real netlists that PADS would misread: parts named "CAN BUS BOARD" and
// "CAN BUS CONN" (both read as CAN), nodes such as "Main Arduino-28", nets such as "12 V",
// and components with no designator. Every other real netlist gets no warning.
const std::map<std::string, std::string> kCorpusWarnings = {
    // Three op-amps designated *2, *1 and *, which PADS takes for keywords; test points that
    // share a designator, so that their pins land in two nets.
    {"MaksLysenko98_GIRO_SCOPE_Generated_PCB1.Net",
     "Warning: \"*\" at the start of 3 designator(s), which PADS takes for a keyword; first at line 138: \"*2\"\r\n"
     "Warning: \"*\" at the start of 42 node(s), which PADS takes for a keyword where one starts a line; first at "
     "line 2416: \"*1-4\"\r\n"
     "Warning: designator used before in 7 component(s), which PADS joins with the earlier part; first at line 1770: "
     "\"12V\"\r\n"
     "Warning: pin already in another net in 4 node(s), which PADS cannot connect to both; first at line 2794: "
     "\"OUT_LM-1\"\r\n"},
    // The same circuit in Protel II: its warnings show the whole node line.
    {"protel2/gTAG.net",
     "Warning: \"-\" in 1 designator(s), so their nodes name another part; first at line 3252: \"usb_io-\"\r\n"
     "Warning: part declared by no component in 2 node(s), so PADS cannot connect them; first at line 3500: "
     "\"usb_io--1 OUTPUT-1 PASSIVE\"\r\n"
     "Warning: pin already in another net in 128 node(s), which PADS cannot connect to both; first at line 3509: "
     "\"R23-1 RESISTOR-1 PASSIVE\"\r\n"},
    // The part usb_io-, whose node usb_io--1 names the part usb_io, which does not exist.
    {"gTAG.net",
     "Warning: \"-\" in 1 designator(s), so their nodes name another part; first at line 450: \"usb_io-\"\r\n"
     "Warning: part declared by no component in 2 node(s), so PADS cannot connect them; first at line 599: "
     "\"usb_io--1\"\r\n"
     "Warning: pin already in another net in 128 node(s), which PADS cannot connect to both; first at line 608: "
     "\"R23-1\"\r\n"},
    {"harmandubb_chessboardPCB_Generated_PCB1.Net",
     "Warning: empty designator in 12 component(s), so PADS finds no part; first at line 2\r\n"
     "Warning: space or TAB in 12 net name(s), which PADS reads as a separator; first at line 458: \"12 V\"\r\n"
     "Warning: no designator or no pin in 20 node(s); first at line 484: \"-2\"\r\n"},
    {"itay-mal_main_arduino_pcb_Generated_PCB1.Net",
     "Warning: space or TAB in 6 designator(s), which PADS reads as a separator; first at line 90: \"CAN BUS CONN\"\r\n"
     "Warning: space or TAB in 75 node(s), which PADS reads as a separator; first at line 148: "
     "\"Main Arduino-28\"\r\n"},
    // Boards with a phase node named in UTF-8 ϕ, which PADS reads as code page 936.
    {"discus-bit.net",
     "Warning: characters beyond ASCII in 2 record(s), which PADS reads as code page 936 (Chinese); first at line "
     "1890: \"\xcf\x95\"\r\n"},
    {"discus-control.net",
     "Warning: characters beyond ASCII in 6 record(s), which PADS reads as code page 936 (Chinese); first at line "
     "3170: \"\xcf\x95\"\r\n"},
    // The same in Protel II, where the node's warning shows the whole node line.
    {"protel2/discus-bit.net",
     "Warning: characters beyond ASCII in 2 record(s), which PADS reads as code page 936 (Chinese); first at line "
     "13692: \"\xcf\x95\"\r\n"},
    {"protel2/discus-control.net",
     "Warning: characters beyond ASCII in 6 record(s), which PADS reads as code page 936 (Chinese); first at line "
     "22972: \"\xcf\x95\"\r\n"},
    {"itay-mal_main_arduino_pcb_Generated_PCB1_at-0d3ee6e.Net",
     "Warning: space or TAB in 8 designator(s), which PADS reads as a separator; first at line 2: "
     "\"CAN BUS BOARD\"\r\n"},
};

// Real netlists from public projects, kept beside the project's checkout: each converts
// fully, with the counts that a plain count of its lines gives, and the warnings above.
TEST(Corpus, RealNetlistsConvertWhole) {
    const fs::path corpus = TRESK_CORPUS;
    if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int files = 0;
    std::vector<fs::directory_entry> entries;
    // Both layouts: eight-line component blocks, and Protel II (protel2/).
    for (const char* folder : {"protel", "lepton", "protel2"}) {
        for (const auto& entry : fs::directory_iterator(corpus / folder)) entries.push_back(entry);
    }
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".net" && extension != ".Net" && extension != ".NET")) continue;
        SCOPED_TRACE(name);
        ++files;
        const std::string text = readFile(entry.path().string());
        long components = 0, nets = 0, nodes = 0;
        bool inNet = false;
        // In Protel II, blocks open with a line that begins with "[" or "(".
        const bool protel2 = text.rfind("PROTEL NETLIST 2.0", 0) == 0;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = std::min(text.find('\n', start), text.size());
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (inNet) {
                if (line.rfind(")", 0) == 0)
                    inNet = false;
                else
                    ++nodes;
            } else if (protel2 ? line.rfind("[", 0) == 0 : line == "[") {
                ++components;
            } else if (protel2 ? line.rfind("(", 0) == 0 : line == "(") {
                ++nets;
                inNet = true;
                --nodes;  // the name line
            }
        }
        TempDir work;
        auto run = runTresk({entry.path().string(), "out.asc"}, work.path());
        EXPECT_EQ(run.status, 0);
        auto warnings = kCorpusWarnings.find((protel2 ? "protel2/" : "") + name);
        const std::string expected = kBanner + (warnings == kCorpusWarnings.end() ? "" : warnings->second) + "\r\n" +
                                     std::to_string(components) + " components, " + std::to_string(nets) +
                                     " nets and " + std::to_string(nodes) + " nodes had been generated.\r\n";
        EXPECT_EQ(run.console, asConsole(expected));
    }
    EXPECT_GT(files, 0);
}

// What a run of tresk on `input`, saved as board.net, leaves: console, status and output.
struct Converted {
    tresk_test::RunResult run;
    std::string output;
};
Converted convertAsBoard(const std::string& input) {
    TempDir work;
    writeFile(work.path() + "/board.net", input);
    Converted converted{runTresk({"board.net"}, work.path()), readFile(work.path() + "/board.asc")};
    return converted;
}

// The real netlists saved as UTF-16, as Notepad's "Unicode" and PowerShell's Out-File save
// them, in both byte orders, with and without the byte-order mark: each converts to the bytes,
// console and status of its UTF-8 form.
TEST(Corpus, RealNetlistsInUtf16ConvertAsInUtf8) {
    const fs::path corpus = TRESK_CORPUS;
    if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int files = 0;
    for (const char* folder : {"protel", "lepton", "protel2"}) {
        for (const auto& entry : fs::directory_iterator(corpus / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".net" && extension != ".Net" && extension != ".NET")) {
                continue;
            }
            SCOPED_TRACE(entry.path().string());
            ++files;
            const std::string text = readFile(entry.path().string());
            const Converted utf8 = convertAsBoard(text);
            for (bool bigEndian : {false, true}) {
                for (bool mark : {true, false}) {
                    SCOPED_TRACE(std::string(bigEndian ? "big-endian" : "little-endian") + (mark ? ", mark" : ""));
                    const Converted utf16 = convertAsBoard(tresk_test::utf16Of(text, bigEndian, mark));
                    EXPECT_EQ(utf16.run.status, utf8.run.status);
                    EXPECT_EQ(utf16.run.console, utf8.run.console);
                    EXPECT_TRUE(utf16.output == utf8.output);
                }
            }
        }
    }
    EXPECT_GT(files, 0);
}

// A real netlist in UTF-16 with a surrogate that has no partner, at the end of the first
// comment: it converts as its UTF-8 form with U+FFFD there, and the warning names its line.
TEST(Corpus, BrokenUtf16IsNamedAtItsLine) {
    const fs::path netlist =
        fs::path(TRESK_CORPUS) / "protel/epffpe_MC2833P_Project_Outputs_for_TransmisorFM_TransmisorFM.NET";
    if (!fs::exists(netlist)) GTEST_SKIP() << "no " << netlist;
    const std::string text = readFile(netlist.string());
    std::size_t commentEnd = 0;
    for (int line = 0; line < 4; ++line) commentEnd = text.find('\n', commentEnd) + 1;
    --commentEnd;
    std::string withReplacement = text;
    withReplacement.insert(commentEnd, "\xef\xbf\xbd");
    const Converted utf8 = convertAsBoard(withReplacement);
    // The warning comes before the empty line and the totals.
    std::string console = utf8.run.console;
    console.insert(console.rfind(asConsole("\r\n\r\n")) + asConsole("\r\n").size(),
                   asConsole("Warning: 1 character(s) of the UTF-16 input could not be decoded and are read as U+FFFD; "
                             "first at line 4\r\n"));
    for (bool bigEndian : {false, true}) {
        for (bool mark : {true, false}) {
            SCOPED_TRACE(std::string(bigEndian ? "big-endian" : "little-endian") + (mark ? ", mark" : ""));
            std::string bytes = tresk_test::utf16Of(text, bigEndian, mark);
            const std::size_t at = (mark ? 2 : 0) + 2 * commentEnd;  // the text before is ASCII
            bytes.insert(at, bigEndian ? "\xdc\x00"s : "\x00\xdc"s);
            const Converted utf16 = convertAsBoard(bytes);
            EXPECT_EQ(utf16.run.status, 0);
            EXPECT_EQ(utf16.run.console, console);
            EXPECT_TRUE(utf16.output == utf8.output);
        }
    }
}

}  // namespace

namespace {

const std::string kHeader =
    "!PADS-POWERPCB-V2005.0-MILS-250L-CP936! NETLIST FILE FROM PADS LOGIC V2005.0\r\n"
    "*REMARK* in.net\r\n\r\n*PART*       ITEMS\r\n";
const std::string kEnd = "\r\n*END*     OF ASCII OUTPUT FILE\r\n";

// In place of the totals, for an input in.net that holds no block.
std::string nothingConverted(const std::string& cause) {
    return "Nothing converted: no component or net block in in.net (" + cause + ")\r\n";
}

std::string totalsLine(long components, long nets, long nodes) {
    return "\r\n" + std::to_string(components) + " components, " + std::to_string(nets) + " nets and " +
           std::to_string(nodes) + " nodes had been generated.\r\n";
}

// Bytes from a fixed seed, none of them a line end, NUL, Ctrl-Z or a block opener.
std::string garbage(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
        if (byte == '\n' || byte == '\0' || byte == '\x1a' || byte == '[' || byte == '(') byte = '#';
    }
    return bytes;
}

// `text` as UTF-16 (little-endian) text with its byte-order mark, as Windows Notepad saves it.
std::string utf16Text(const std::string& text) { return tresk_test::utf16Of(text, false, true); }

std::string millionNodes() {
    std::string nodes;
    for (int i = 0; i < 1000000; ++i) nodes += "U" + std::to_string(i) + "-1\n";
    return nodes;
}

// 30,000 nets and no node, each named with 1,000 bytes and its number: 30 MB of names.
std::string longNamedNets() {
    std::string nets;
    for (int i = 0; i < 30000; ++i) nets += "(\n" + std::string(1000, 'N') + std::to_string(i) + "\n)\n";
    return nets;
}

std::string longNamedNetsAsc() {
    std::string signals = "\r\n*NET*";
    for (int i = 0; i < 30000; ++i) signals += "\r\n*SIGNAL* " + std::string(1000, 'N') + std::to_string(i) + "\r\n";
    return signals;
}

std::string millionNodesAsc() {
    std::string lines;
    for (int i = 0; i < 1000000; ++i) lines += "U" + std::to_string(i) + ".1 " + (i % 5 == 4 ? "\r\n" : "");
    return lines;
}

// Runs tresk through the shell, "$0" the program under test, for redirections and pipes. The
// terminal stays open on fd 3 when standard input is redirected, so that it lasts as long as tresk.
tresk_test::RunResult runInShell(const std::string& script, const std::string& workDir) {
    const char* program = std::getenv("TRESK_E2E_PROGRAM");
    const std::string tresk = program && *program ? program : TRESK_BINARY;
    return tresk_test::runProgram("/bin/bash", {"-c", "exec 3<&0; " + script, tresk}, workDir);
}

// The program's table of warnings, as its build prints it: for each kind, a pattern of its
// console words (the count and the line as groups) and its words for one record in a list.
struct KindWords {
    std::regex console;
    std::string singular;
    bool countInWords;
};
std::vector<KindWords> warningKinds() {
    const std::string dump = (fs::path(TRESK_BINARY).parent_path() / "tests" / "tresk_warning_table").string();
    std::vector<KindWords> kinds;
    TempDir work;
    const std::string out = work.path() + "/table";
    EXPECT_EQ(std::system(("'" + dump + "' > '" + out + "'").c_str()), 0);
    std::istringstream lines(readFile(out));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        std::string pattern;
        for (char c : fields[1]) pattern += std::string(std::strchr("\\^$.|?*+()[]{}", c) ? "\\" : "") + c;
        const bool countInWords = fields[1].find("{N}") != std::string::npos;
        for (const char* mark : {"\\{N\\}", "\\{L\\}"}) {
            const std::size_t at = pattern.find(mark);
            if (at != std::string::npos) pattern.replace(at, std::strlen(mark), "([0-9]+)");
        }
        kinds.push_back({std::regex("Warning: " + pattern + "(; first at line .*)?"), fields[4], countInWords});
    }
    return kinds;
}

// For each kind, how many records the console counts and how many lines of the list name it.
std::map<std::string, std::pair<long, long>> countsOfKinds(const std::string& console, const std::string& list,
                                                           const std::string& path) {
    std::map<std::string, std::pair<long, long>> counts;
    const std::vector<KindWords> kinds = warningKinds();
    std::istringstream consoleLines(console);
    for (std::string line; std::getline(consoleLines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (const KindWords& kind : kinds) {
            std::smatch match;
            if (std::regex_match(line, match, kind.console)) {
                counts[kind.singular].first = kind.countInWords ? std::stol(match[1]) : 1;
            }
        }
    }
    std::istringstream listLines(list);
    for (std::string line; std::getline(listLines, line);) {
        const std::size_t kindStart = line.find(": ", path.size() + 1) + 2;
        counts[line.substr(kindStart, line.find(": \"", kindStart) - kindStart)].second++;
    }
    return counts;
}

// --list: every record a warning counts, one a line, with its line and text as the console
// shows them, in the order they come, and the nodes of undeclared parts at the end.
TEST(List, NamesEveryRecordAtItsLine) {
    struct Case {
        const char* what;
        std::string input;
        std::string list;  // after "in.net:"
    };
    const std::string part = "[\nR1\n0805\n10K\n\n\n\n]\n";
    const Case cases[] = {
        {"a space in designators, every one", "[\nCAN BUS\nX\nY\n\n\n\n]\n[\nA B\nX\nY\n\n\n\n]\n",
         "2: space or TAB in a designator: \"CAN BUS\"\r\nin.net:10: space or TAB in a designator: \"A B\"\r\n"},
        {"an empty designator", "[\n\nX\nY\n\n\n\n]\n", "2: empty designator in a component: \"\"\r\n"},
        {"an @ in a comment", "[\nR1\nX\n1@2\n\n\n\n]\n", "4: \"@\" in a comment: \"1@2\"\r\n"},
        {"a space in a net name, and an empty one", "(\n12 V\n)\n(\n\n)\n",
         "2: space or TAB in a net name: \"12 V\"\r\nin.net:5: empty name in a net: \"\"\r\n"},
        {"nodes PADS splits", part + "(\nN\nR1 X-1\n-1\n*R1-2\nR1-1.2\n)\n",
         "11: space or TAB in a node: \"R1 X-1\"\r\nin.net:12: no designator or no pin in a node: \"-1\"\r\n"
         "in.net:13: \"*\" at the start of a node: \"*R1-2\"\r\nin.net:14: \".\" in a node: \"R1-1.2\"\r\n"
         "in.net:13: part declared by no component in a node: \"*R1-2\"\r\n"},
        {"designators PADS misreads", "[\n*U\nX\nY\n\n\n\n]\n[\nU@1\nX\nY\n\n\n\n]\n[\nU-2\nX\nY\n\n\n\n]\n",
         "2: \"*\" at the start of a designator: \"*U\"\r\nin.net:10: \"@\" in a designator: \"U@1\"\r\n"
         "in.net:18: \"-\" in a designator: \"U-2\"\r\n"},
        {"text beyond ASCII in the footprint and the comment", "[\nR1\n0805\xa0\n100\xb5" "F\n\n\n\n]\n",
         "3: characters beyond ASCII in a record: \"0805\\xA0\"\r\nin.net:4: characters beyond ASCII in a record: "
         "\"100\\xB5F\"\r\n"},
        {"text beyond ASCII in UTF-8", "[\nR1\n0805\n100\xc2\xb5" "F\n\n\n\n]\n",
         "4: characters beyond ASCII in a record: \"100\xc2\xb5" "F\"\r\n"},
        {"names across records", part + part + "(\nvcc\nR1-1\n)\n(\nVCC\nR1-2\n)\n(\nGND\nr1-1\n)\n",
         "10: designator used before in a component: \"R1\"\r\nin.net:22: net name that differs from an earlier one "
         "only in case: \"VCC\"\r\nin.net:27: pin already in another net in a node: \"r1-1\"\r\n"},
        {"what the input loses", "a\0b\n"s + "[ \n" + part + "\x1a" + part,
         "1: NUL byte in a line: \"a\"\r\nin.net:2: line outside a block that begins with \"[\" or \"(\" but holds "
         "more: \"[ \"\r\nin.net:11: Ctrl-Z that ends the input before its end: \"\"\r\n"},
        {"a long text is cut as the console cuts it", "[\n" + std::string(70, 'A') + " B\nX\nY\n\n\n\n]\n",
         "2: space or TAB in a designator: \"" + std::string(60, 'A') + "...\"\r\n"},
        {"control bytes spelled out", "[\nA\x1b[2J B\nX\nY\n\n\n\n]\n",
         "2: space or TAB in a designator: \"A\\x1B[2J B\"\r\n"},
        // Known only at the end: each such node in input order, after every other record.
        {"nodes of parts never declared come last, in input order",
         "(\nN\nQ1-1\nR1-1\nQ1-2\nS1-1\n)\n" + part + "(\nM\nR1 -2\nS1-2\n)\n",
         "18: space or TAB in a node: \"R1 -2\"\r\nin.net:3: part declared by no component in a node: \"Q1-1\"\r\n"
         "in.net:5: part declared by no component in a node: \"Q1-2\"\r\n"
         "in.net:6: part declared by no component in a node: \"S1-1\"\r\n"
         "in.net:19: part declared by no component in a node: \"S1-2\"\r\n"},
        // Each held node's text as the console shows it, cut or not, whatever the others' are.
        {"nodes of parts never declared, long and short",
         "(\nN\nQ1-1\nS1-" + std::string(57, '2') + "\nT1-" + std::string(70, '3') + "\nV1-1\n)\n",
         "3: part declared by no component in a node: \"Q1-1\"\r\nin.net:4: part declared by no component in a node: "
         "\"S1-" + std::string(57, '2') + "\"\r\nin.net:5: part declared by no component in a node: \"T1-" +
             std::string(57, '3') + "...\"\r\nin.net:6: part declared by no component in a node: \"V1-1\"\r\n"},
        {"UTF-16 that cannot be decoded", utf16Of(part, false, true) + "\x00\xdc\n\x00\x00\xdc"s,
         "9: character of the UTF-16 input that could not be decoded: \"\"\r\nin.net:10: character of the UTF-16 "
         "input that could not be decoded: \"\"\r\n"},
        {"nothing warned: an empty list", part, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        writeFile(work.path() + "/in.net", c.input);
        const auto plain = runTresk({"in.net", "plain.asc"}, work.path());
        const auto listed = runTresk({"--list", "in.net", "listed.asc"}, work.path());
        EXPECT_EQ(listed.standardOutput, c.list.empty() ? "" : "in.net:" + c.list);
        // The console and the output are those of the same run without the list.
        EXPECT_EQ(listed.status, plain.status);
        EXPECT_EQ(listed.console, plain.console);
        EXPECT_TRUE(readFile(work.path() + "/listed.asc") == readFile(work.path() + "/plain.asc"));
        for (const auto& [kind, counts] : countsOfKinds(listed.console, listed.standardOutput, "in.net")) {
            EXPECT_EQ(counts.first, counts.second) << kind;
        }
    }
}

// The list is UTF-8 as the console is, on Windows too: the path as typed (it was in the ANSI
// code page there, whose bytes the list's escaping would show as \xHH), and each byte of no
// character as \xHH.
TEST(List, IsUtf8WithThePathAsTyped) {
    TempDir work;
    writeFile(fs::u8path(work.path() + "/café.net").string(), "[\nR1\n0805\n100\xb5" "F\n\n\n\n]\n");
    const auto run = runTresk({"--list", "café.net", "out.asc"}, work.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardOutput, "café.net:4: characters beyond ASCII in a record: \"100\\xB5F\"\r\n");
}

// The list goes to standard output: the output cannot go there as well.
TEST(List, WithTheOutputOnStandardOutputIsAUsageFailure) {
    TempDir work;
    writeFile(work.path() + "/in.net", kNetlist);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--list", "in.net", "-"}, std::vector<std::string>{"in.net", "-", "--list"}}) {
        auto run = runTresk(arguments, work.path());
        EXPECT_EQ(run.status, 255);
        EXPECT_NE(run.console.find("The list goes to standard output, and the output would go there too"),
                  std::string::npos)
            << run.console;
        EXPECT_EQ(run.standardOutput, "");
    }
    EXPECT_EQ(filesUnder(work.path()).size(), 1u);
}

// Standard output by another name than "-", or as the only place for the output of a stream:
// the list would be mixed into the netlist, or lost in the file that the rename replaces
// (`/dev/stdout | cat` and `/dev/stdout > o.asc` once ended with status 0, as did `- < in.net`
// once). Told by what standard output is, not by the words.
TEST(List, WithTheOutputOnStandardOutputByAnyNameIsAUsageFailure) {
    if (underLauncher()) GTEST_SKIP() << "POSIX redirections and stream names";
    struct Case {
        const char* what;
        std::string script;
        int words;                   // the count the usage text ends with: the program and its arguments
        const char* madeByTheShell;  // the file the redirection made, empty, or null
    };
    const Case cases[] = {
        {"the input on standard input, and so the output", "exec \"$0\" --list - < in.net", 3, nullptr},
        {"/dev/stdin alone", "exec \"$0\" --list /dev/stdin < in.net", 3, nullptr},
        {"/dev/stdout into a pipe", "\"$0\" --list in.net /dev/stdout | cat; exit ${PIPESTATUS[0]}", 4, nullptr},
        {"/dev/stdout into a file", "exec \"$0\" --list in.net /dev/stdout > o.asc", 4, "o.asc"},
        {"the file standard output goes to, by its name", "exec \"$0\" --list in.net o.asc > o.asc", 4, "o.asc"},
        {"the output made from the input's name, where standard output goes", "exec \"$0\" --list in.net > in.asc", 3,
         "in.asc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        writeFile(work.path() + "/in.net", kNetlist);
        const auto run = runInShell(c.script, work.path());
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(
            run.console,
            usage(c.words, "The list goes to standard output, and the output would go there too: name an output file"));
        EXPECT_EQ(run.standardOutput, "");
        std::map<std::string, std::string> left{{"in.net", kNetlist}};
        if (c.madeByTheShell) left[c.madeByTheShell] = "";
        EXPECT_EQ(entriesUnder(work.path()), left);
    }
}

// A list into a pipe whose reader has gone (| head, | true) is a failed write: status 3 with
// its message, not a run killed by SIGPIPE (status 141, no word said), and the new file is
// removed, the old output whole (it was once left behind as .out.asc.XXXXXX). The reader
// closes its end before tresk starts, so that the write fails every time.
TEST(List, IntoAClosedPipeIsAFailedWriteThatLeavesTheOutputAsItWas) {
    if (underLauncher()) GTEST_SKIP() << "POSIX pipes and SIGPIPE";
    // tresk starts with SIGPIPE as a user's shell gives it, whatever the test runner does.
    struct sigaction previous {};
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &fallback, &previous);
    TempDir work;
    const std::string warned = "[\nCAN BUS\nX\nY\n\n\n\n]\n";
    writeFile(work.path() + "/in.net", warned);
    writeFile(work.path() + "/out.asc", kEarlier);
    ASSERT_EQ(mkfifo((work.path() + "/go").c_str(), 0600), 0);
    const auto run = runInShell(
        "{ read -r _ < go; \"$0\" --list in.net out.asc; echo $? > status; } | { exec 0<&-; echo > go; }", work.path());
    sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(readFile(work.path() + "/status"), "3\n");
    EXPECT_EQ(run.console,
              kBanner +
                  "Warning: space or TAB in 1 designator(s), which PADS reads as a separator; first at line 2: "
                  "\"CAN BUS\"\r\nError writing the list on standard output: Broken pipe\r\n");
    EXPECT_EQ(
        entriesUnder(work.path()),
        (std::map<std::string, std::string>{{"in.net", warned}, {"out.asc", kEarlier}, {"go", ""}, {"status", "3\n"}}));
}

// The same with an output written in place: the failed list gives it back what it held, and
// says so, as any other failed run does.
TEST(List, IntoAClosedPipeGivesAnOutputWrittenInPlaceBackWhatItHeld) {
    if (underLauncher() || !permissionsCanBind()) GTEST_SKIP() << "POSIX pipes, SIGPIPE and permissions";
    struct sigaction previous {};
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &fallback, &previous);
    TempDir work;
    chmod(work.path().c_str(), 0755);
    const std::string folder = work.path() + "/folder";
    fs::create_directory(folder);
    const std::string warned = "[\nCAN BUS\nX\nY\n\n\n\n]\n";
    writeFile(folder + "/x.net", warned);
    writeFile(folder + "/out.asc", kEarlier);
    chmod((folder + "/out.asc").c_str(), 0666);
    chmod(folder.c_str(), 0555);
    ASSERT_EQ(mkfifo((work.path() + "/go").c_str(), 0600), 0);
    // As root, tresk runs as nobody, whom the folder's mode binds.
    const std::string tresk =
        geteuid() == 0 ? "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\"" : "\"$0\"";
    const auto run = runInShell("cd folder && { read -r _ < ../go; " + tresk +
                                    " --list x.net out.asc; echo $? > ../status; } | { exec 0<&-; echo > ../go; }",
                                work.path());
    sigaction(SIGPIPE, &previous, nullptr);
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(readFile(work.path() + "/status"), "3\n");
    EXPECT_EQ(run.console, kBanner + kWritingInPlace +
                               "Warning: space or TAB in 1 designator(s), which PADS reads as a separator; first at "
                               "line 2: \"CAN BUS\"\r\nError writing the list on standard output: Broken pipe\r\n"
                               "out.asc holds again what it held before the run\r\n");
    EXPECT_EQ(entriesUnder(folder), (std::map<std::string, std::string>{{"x.net", warned}, {"out.asc", kEarlier}}));
}

// The input's path in the list is escaped as the console escapes it: a control byte in the
// name once reached every line of the list raw. The console's escaping is the list's, for
// bytes beyond ASCII that are no UTF-8 too.
TEST(List, ThePathIsEscapedAsOnTheConsole) {
    if (underLauncher()) GTEST_SKIP() << "Windows names hold no control byte";
    TempDir work;
    const std::string name = "a\033b\351.net";  // ESC, and an é of Latin-1
    writeFile(work.path() + "/" + name, "[\nCAN BUS\nX\nY\n\n\n\n]\n");
    const auto listed = runTresk({"--list", name, "out.asc"}, work.path());
    EXPECT_EQ(listed.status, 0);
    writeFile(work.path() + "/" + name, "");
    const auto empty = runTresk({name, "empty.asc"}, work.path());
    const std::string before = "no component or net block in ", after = " (the file is empty)";
    const std::size_t start = empty.console.find(before) + before.size();
    const std::string shown = empty.console.substr(start, empty.console.find(after, start) - start);
    EXPECT_EQ(shown.rfind("a\\x1Bb", 0), 0u) << shown;
    EXPECT_EQ(listed.standardOutput, shown + ":2: space or TAB in a designator: \"CAN BUS\"\r\n");
}

// On every real netlist, the list names exactly the records the console counts.
TEST(List, CountsWhatTheConsoleCountsOnEveryRealNetlist) {
    const fs::path corpus = TRESK_CORPUS;
    if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".net" && extension != ".Net" && extension != ".NET")) continue;
        SCOPED_TRACE(name);
        TempDir work;
        writeFile(work.path() + "/" + name, readFile(entry.path().string()));
        const auto run = runTresk({"--list", name, "out.asc"}, work.path());
        EXPECT_EQ(run.status, 0);
        for (const auto& [kind, counts] : countsOfKinds(run.console, run.standardOutput, name)) {
            EXPECT_EQ(counts.first, counts.second) << kind;
        }
        ++files;
    }
    EXPECT_GT(files, 10);
}

// An input without a block ends with status 4 and its cause, and the netlist it was to
// replace stays as it was: the run is no conversion.
TEST(NothingConverted, EachCauseLeavesTheOldOutputWhole) {
    struct Case {
        const char* what;
        std::string input;
        std::string cause;
    };
    const Case cases[] = {
        {"an empty file", "", "the file is empty"},
        {"a PADS netlist", kHeader + kEnd, "it is a PADS netlist, not a Protel one"},
        {"a compressed file", "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x8b\xe6\x0a\x32\x00"s,
         "it holds NUL bytes, as a binary or compressed file does"},
        {"CR line ends", "[\rR1\r0805\r10K\r\r\r\r]\r", "its lines end in CR alone"},
        {"text without a block", "just\ntext\n", "none of its 2 line(s) begins a block"},
    };
    const std::string earlier = kHeader + "U1\tOLD@DIP8\r\n" + kEnd;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        writeFile(work.path() + "/in.net", c.input);
        writeFile(work.path() + "/out.asc", earlier);
        auto run = runTresk({"in.net", "out.asc"}, work.path());
        EXPECT_EQ(run.status, 4);
        const std::string last = "Nothing converted: no component or net block in in.net (" + c.cause + ")\r\n";
        EXPECT_NE(run.console.find(asConsole(last)), std::string::npos) << run.console;
        EXPECT_TRUE(readFile(work.path() + "/out.asc") == earlier);
        EXPECT_EQ(filesUnder(work.path()).size(), 2u);
    }
}

// Hostile and broken inputs: each ends with its status and message, leaves the input as it
// was and writes no more output than the rules allow.
TEST(BadInput, EachEndsAsTheRulesSay) {
    struct Case {
        const char* what;
        std::string input;
        int status;
        std::string console;  // after the banner
        std::string output;
    };
    const std::string line50MB(50 * 1000 * 1000, 'x');
    const std::string part = "[\nR1\n0805\n10K\n\n\n\n]\n";
    // The blocks that break open at line 9, after that part.
    const std::string kBadPart = "Malformed component block at line 9:\r\n";
    const std::string kBadNet = "Malformed net block at line 9:\r\n";
    // The line after the report that says what is wrong, which the report's lines did not.
    const std::string kEnds = "\r\nThe file ends inside the block\r\n";
    const std::string kNoDash =
        "\r\nA node line without \"-\": a node is a designator, \"-\" and a pin, such as U1-14\r\n";
    const Case cases[] = {
        {"binary garbage", garbage(1 << 20), 4, nothingConverted("its lines end in CR alone"), kHeader + kEnd},
        // Where nothing is converted as the file holds NUL bytes, that cause explains its NUL
        // lines, a Ctrl-Z and UTF-16 that cannot be decoded: they were told twice, before it, as
        // faults to mend ("remove the stray byte and convert again").
        {"a file of NUL bytes", std::string(1 << 20, '\0'), 4,
         nothingConverted("it holds NUL bytes, as a binary or compressed file does"), kHeader + kEnd},
        {"a netlist compressed with gzip, a Ctrl-Z in it",
         "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x8b\xe6\x0a\x32\xe4\x32\xb0\x30\x30\xe5\x32\x34\xf0\xe6\x02\x82\x58"
         "\x2e\x00\xbc\x1a\x8c\xb4\xaa\x13\x00\x00\x00"s,
         4, nothingConverted("it holds NUL bytes, as a binary or compressed file does"), kHeader + kEnd},
        {"a binary file that begins as UTF-16 does, a lone surrogate in it", "\xff\xfe\x00\xd8\x00\x00\n\x00x\x00"s, 4,
         nothingConverted("it holds NUL bytes, as a binary or compressed file does"), kHeader + kEnd},
        {"a NUL in a PADS netlist given as input: told, as that cause does not explain it",
         kHeader + "OLD\0@DIP8\r\n"s + kEnd, 4,
         "Warning: NUL byte in 1 line(s), which ends the line's text there; first at line 5: \"OLD\"\r\n" +
             nothingConverted("it is a PADS netlist, not a Protel one"),
         kHeader + kEnd},
        {"a single 50 MB line", line50MB, 4, nothingConverted("none of its 1 line(s) begins a block"), kHeader + kEnd},
        {"a 50 MB line, then a part", line50MB + "\n" + part, 0, totalsLine(1, 0, 0),
         kHeader + "R1\t10K@0805\r\n" + kEnd},
        {"a 50 MB comment", "[\nR1\n0805\n" + line50MB + "\n\n\n\n]\n", 0, totalsLine(1, 0, 0),
         kHeader + "R1\t" + line50MB + "@0805\r\n" + kEnd},
        {"a net of a million nodes", "(\nGND\n" + millionNodes() + ")\n", 0,
         // Each node names a part of its own that no component declares: the names to compare
         // pass their limit halfway, and nothing more is compared.
         "Warning: more than 1048576 names to compare at line 524290, so no designator, net name or pin was "
         "compared with the others\r\n" +
             totalsLine(0, 1, 1000000),
         kHeader + "\r\n*NET*\r\n*SIGNAL* GND\r\n" + millionNodesAsc() + kEnd},
        {"30,000 nets of long names", longNamedNets(), 0,
         // Their bytes, not their count, pass the limit: the net that begins at line 37,333 (its
         // name on the next) finds no room, and the warning says so. (Bytes left uncounted
         // made no warning at all.)
         "Warning: more than 24 MiB of names to compare at line 37334, so no designator, net name or pin was "
         "compared with the others\r\n" +
             totalsLine(0, 30000, 0),
         kHeader + longNamedNetsAsc() + kEnd},
        {"ends after [", part + "[\n", 2, kBadPart + "\r\n\r\n\r\n" + kEnds, kHeader + "R1\t10K@0805\r\n"},
        {"ends after the designator", part + "[\nR2", 2, kBadPart + "R2\r\n\r\n\r\n" + kEnds,
         kHeader + "R1\t10K@0805\r\n"},
        {"ends after the footprint", part + "[\nR2\n0603\n", 2, kBadPart + "R2\r\n0603\r\n\r\n" + kEnds,
         kHeader + "R1\t10K@0805\r\n"},
        {"ends after the comment", part + "[\nR2\n0603\n1K\n", 2, kBadPart + "R2\r\n0603\r\n1K\r\n" + kEnds,
         kHeader + "R1\t10K@0805\r\n"},
        {"ends among the ignored lines", part + "[\nR2\n0603\n1K\n\nx\n", 2, kBadPart + "R2\r\n0603\r\n1K\r\n" + kEnds,
         kHeader + "R1\t10K@0805\r\n"},
        {"ends after (", part + "(\n", 2, kBadNet + "\r\n" + kEnds, kHeader + "R1\t10K@0805\r\n"},
        {"ends after the net name", part + "(\nGND", 2, kBadNet + "GND\r\n" + kEnds,
         kHeader + "R1\t10K@0805\r\n\r\n*NET*\r\n*SIGNAL* GND\r\n"},
        {"ends among the nodes", part + "(\nGND\nR1-1\nR2-1\r\n", 2,
         "Warning: part declared by no component in 1 node(s), so PADS cannot connect them; first at line 12: "
         "\"R2-1\"\r\n" +
             kBadNet + "GND\r\n" + kEnds,
         kHeader + "R1\t10K@0805\r\n\r\n*NET*\r\n*SIGNAL* GND\r\nR1.1 R2.1 "},
        {"ends at a Ctrl-Z among the nodes", part + "(\nGND\nR1-1\n\x1a)\n", 2,
         "Warning: Ctrl-Z at line 12 ends the input, and more of the file follows it\r\n" + kBadNet + "GND\r\n" + kEnds,
         kHeader + "R1\t10K@0805\r\n\r\n*NET*\r\n*SIGNAL* GND\r\nR1.1 "},
        {"a Ctrl-Z cuts the node line the net is malformed at: it is named", part + "(\nGND\nR1-1\nT\x1aR1-2\n)\n", 2,
         "Warning: Ctrl-Z at line 12 ends the input, and more of the file follows it\r\n" + kBadNet + "GND\r\nT" +
             kNoDash,
         kHeader + "R1\t10K@0805\r\n\r\n*NET*\r\n*SIGNAL* GND\r\nR1.1 "},
        // A block of the wrong length shows a line that says nothing by itself: the next
        // block's "[", or an empty line; the line after the report says what is wrong.
        {"a 7-line component block", part + "[\nR2\n0603\n1K\n\n\n]\n" + part, 2,
         kBadPart + "R2\r\n0603\r\n1K\r\n[\r\nThe component block ends after 7 lines: a component block has 8, from [ "
                    "to ]\r\n",
         kHeader + "R1\t10K@0805\r\n"},
        {"a 9-line component block", part + "[\nR2\n0603\n1K\n\n\n\n\n]\n", 2,
         kBadPart + "R2\r\n0603\r\n1K\r\n\r\nThe eighth line of the component block is not its ]: a component block "
                    "has 8 lines, from [ to ]\r\n",
         kHeader + "R1\t10K@0805\r\n"},
        {"an empty line among the nodes", part + "(\nGND\nR1-1\n\n)\n", 2,
         kBadNet + "GND\r\n\r\nAn empty line where a node or the ) belongs\r\n",
         kHeader + "R1\t10K@0805\r\n\r\n*NET*\r\n*SIGNAL* GND\r\nR1.1 "},
        {"a Protel II component block without ]", "PROTEL NETLIST 2.0\n[\nDESIGNATOR\nR1\n(\nGND\n)\n", 2,
         "Malformed component block at line 2:\r\nR1\r\n\r\n\r\n(\r\n"
         "A line that begins with ( where a keyword belongs: the component block has no ]\r\n",
         kHeader},
        // Records that PADS takes apart differently are written as they are, and named; the
        // user renames them in the schematic.
        {"a designator with a space: PADS reads only its first word", "[\nCAN BUS\nDB9\nCAN\n\n\n\n]\n", 0,
         "Warning: space or TAB in 1 designator(s), which PADS reads as a separator; first at line 2: \"CAN BUS\"\r\n" +
             totalsLine(1, 0, 0),
         kHeader + "CAN BUS\tCAN@DB9\r\n" + kEnd},
        {"an @ in a comment: PADS takes what follows as the footprint", "[\nR1\n0805\n10K@1%\n\n\n\n]\n", 0,
         "Warning: \"@\" in 1 comment(s), which PADS reads as the start of the footprint; first at line 4: "
         "\"10K@1%\"\r\n" +
             totalsLine(1, 0, 0),
         kHeader + "R1\t10K@1%@0805\r\n" + kEnd},
        {"misread records before a malformed block are still named", "(\n12 V\n-1\n", 2,
         "Warning: space or TAB in 1 net name(s), which PADS reads as a separator; first at line 2: \"12 V\"\r\n"
         "Warning: no designator or no pin in 1 node(s); first at line 3: \"-1\"\r\n"
         "Malformed net block at line 1:\r\n12 V\r\n" + kEnds,
         kHeader + "\r\n*NET*\r\n*SIGNAL* 12 V\r\n.1 "},
        // What the input loses before its records are read is named too; the conversion is
        // as it was.
        {"a Ctrl-Z as the last byte, as DOS tools end a file: nothing is lost", part + "\x1a", 0, totalsLine(1, 0, 0),
         kHeader + "R1\t10K@0805\r\n" + kEnd},
        {"a NUL in a skipped line", "note\0more\n"s + part, 0,
         "Warning: NUL byte in 1 line(s), which ends the line's text there; first at line 1: \"note\"\r\n" +
             totalsLine(1, 0, 0),
         kHeader + "R1\t10K@0805\r\n" + kEnd},
        {"a NUL in a field", "[\nR1\n08\0x05\n10K\n\n\n\n]\n"s, 0,
         "Warning: NUL byte in 1 line(s), which ends the line's text there; first at line 3: \"08\"\r\n" +
             totalsLine(1, 0, 0),
         kHeader + "R1\t10K@08\r\n" + kEnd},
        {"UTF-16 text, as Notepad saves Unicode: read as its text", utf16Text(part + "(\n\u00b5C\nR1-1\n)\n"), 0,
         "Warning: characters beyond ASCII in 1 record(s), which PADS reads as code page 936 (Chinese); first at "
         "line 10: \"\u00b5C\"\r\n" +
             totalsLine(1, 1, 1),
         kHeader + "R1\t10K@0805\r\n\r\n*NET*\r\n*SIGNAL* \u00b5C\r\nR1.1 " + kEnd},
        {"UTF-16 with a lone surrogate and an odd last byte: named at the first one's line",
         utf16Text(part + "\n") + "\x00\xdc\n\x00x"s, 0,
         "Warning: 2 character(s) of the UTF-16 input could not be decoded and are read as U+FFFD; first at line "
         "10\r\n" +
             totalsLine(1, 0, 0),
         kHeader + "R1\t10K@0805\r\n" + kEnd},
        {"a space after [: the part is not read", "[ \nR1\n0805\n10K\n\n\n\n]\n", 4,
         "Warning: 1 line(s) outside a block begin with \"[\" or \"(\" but hold more, so no block begins there; "
         "first at line 1: \"[ \"\r\n" +
             nothingConverted("none of its 8 line(s) begins a block"),
         kHeader + kEnd},
        {"a net name on the ( line: the net is not read", part + "(GND\nR1-1\n)\n(\tx\n", 0,
         "Warning: 2 line(s) outside a block begin with \"[\" or \"(\" but hold more, so no block begins there; "
         "first at line 9: \"(GND\"\r\n" +
             totalsLine(1, 0, 0),
         kHeader + "R1\t10K@0805\r\n" + kEnd},
        {"lines that end in CR alone: one long line", "[\rR1\r0805\r10K\r\r\r\r]\r", 4,
         "Warning: 1 line(s) outside a block begin with \"[\" or \"(\" but hold more, so no block begins there; "
         "first at line 1: \"[\\x0DR1\\x0D0805\\x0D10K\\x0D\\x0D\\x0D\\x0D]\\x0D\"\r\n" +
             nothingConverted("its lines end in CR alone"),
         kHeader + kEnd},
        {"a PADS netlist as input", kHeader + kEnd, 4, nothingConverted("it is a PADS netlist, not a Protel one"),
         kHeader + kEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        writeFile(work.path() + "/in.net", c.input);
        auto run = runTresk({"in.net"}, work.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.console, asConsole(kBanner + c.console));
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(run.standardError, "");
        EXPECT_TRUE(readFile(work.path() + "/in.net") == c.input);
        // A run that converts nothing leaves no output.
        if (c.status == 4) {
            EXPECT_FALSE(fs::exists(work.path() + "/in.asc"));
            EXPECT_EQ(filesUnder(work.path()).size(), 1u);
        } else {
            EXPECT_TRUE(readFile(work.path() + "/in.asc") == c.output);
            EXPECT_EQ(filesUnder(work.path()).size(), 2u);
        }
    }
}

}  // namespace

namespace {

// Memory: a skipped line is passed over as it is read, and a kept line that memory cannot
// hold ends the run as a failed read does, with its line, never with an abort. Both run under
// a limit on the address space (kAddressSpaceLimitable).

TEST(Memory, AnEndlessSkippedLineRunsInFixedMemory) {
    if (underLauncher() || !kAddressSpaceLimitable) GTEST_SKIP() << "needs a POSIX address-space limit";
    TempDir work;
    // /dev/zero is one endless line of NUL bytes: tresk reads it until it is stopped.
    auto run = tresk_test::runProgram(
        "/bin/bash", {"-c", "ulimit -v 150000; timeout 3 \"$0\" /dev/zero x.asc; echo \"status $?\" >&2", TRESK_BINARY},
        work.path());
    EXPECT_EQ(run.standardError, "status 124\n") << "stopped by timeout, not by running out of memory";
}

TEST(Memory, AKeptLineLongerThanMemoryIsAFailureWithItsLine) {
    if (underLauncher() || !kAddressSpaceLimitable) GTEST_SKIP() << "needs a POSIX address-space limit";
    TempDir work;
    auto run = tresk_test::runProgram(
        "/bin/bash",
        {"-c",
         "ulimit -v 300000; exec \"$0\" <(printf '[\\nR1\\n0805\\n'; head -c 1000000000 /dev/zero | tr '\\0' x) x.asc",
         TRESK_BINARY},
        work.path());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.console, kBanner + "Out of memory at line 4\r\n");
    EXPECT_EQ(run.standardError, "");
    EXPECT_TRUE(entriesUnder(work.path()).empty()) << "a failed run makes no output";
}

}  // namespace

namespace {

// The command line as a user types it: --help, --version, options, "-" for the standard
// streams, and names that begin with "-".
TEST(CommandLine, HelpAndVersionTouchNoFile) {
    const std::string help =
        "Usage: tresk [--list] INPUT [OUTPUT]\r\n"
        "       tresk [--list] --each FILE...\r\n"
        "Converts the Protel netlist INPUT into the PADS netlist OUTPUT (INPUT with .asc when omitted).\r\n"
        "--each converts every FILE in turn, each into FILE with .asc, as if it were named alone.\r\n"
        "INPUT or OUTPUT \"-\" is standard input or output.\r\n"
        "--list also writes every record a warning counts on standard output, one a line:\r\n"
        "  INPUT:LINE: KIND: \"TEXT\"\r\n"
        "The manual: man tresk where tresk is installed, man -l man/tresk.1 in a build folder,\r\n"
        "README.txt beside tresk.exe.\r\n";
    for (const auto& [word, console] : {std::pair<std::string, std::string>{"--help", kBanner + help},
                                        {"-h", kBanner + help},
                                        {"--version", kBanner + "tresk 0.1.0\r\n"}}) {
        SCOPED_TRACE(word);
        TempDir work;
        auto run = runTresk({word}, work.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.console, asConsole(console));
        EXPECT_TRUE(filesUnder(work.path()).empty());
    }
}

TEST(CommandLine, AnUnknownOptionIsAUsageFailure) {
    const std::vector<std::vector<std::string>> commandLines = {
        {"x.net", "-o"}, {"x.net", "--help"}, {"--help", "x.asc"}, {"-x"}, {"--output=y.asc", "x.net"}};
    for (const auto& arguments : commandLines) {
        SCOPED_TRACE(arguments.back());
        TempDir work;
        writeFile(work.path() + "/x.net", kNetlist);
        auto run = runTresk(arguments, work.path());
        EXPECT_EQ(run.status, 255);
        const std::string option = arguments[0][0] == '-' ? arguments[0] : arguments[1];
        EXPECT_EQ(run.console, asConsole(usage(static_cast<int>(arguments.size()) + 1, "Unknown option: " + option)));
        EXPECT_EQ(filesUnder(work.path()), (std::map<std::string, std::string>{{"x.net", kNetlist}}));
    }
}

TEST(CommandLine, ANameThatBeginsWithADashIsGivenWithItsFolder) {
    TempDir work;
    writeFile(work.path() + "/-x.net", kNetlist);
    auto run = runTresk({"./-x.net", "./-o"}, work.path());
    EXPECT_EQ(run.status, 0);
    std::string expected = kNetlistAsc;
    expected.replace(expected.find("x.net"), 5, "./-x.net");
    EXPECT_EQ(readFile(work.path() + "/-o"), expected);
}

std::string withRemark(const std::string& path) {
    std::string expected = kNetlistAsc;
    expected.replace(expected.find("x.net"), 5, path);
    return expected;
}

// Standard input and output as the shell hands them over, read and written as bytes: a CR LF
// stays CR LF, and a Ctrl-Z is read as a byte, with what follows it. tresk.exe too, through Wine,
// where its standard input is a file; Wine then gives it no console, and its text goes to
// standard error.
TEST(CommandLine, StandardStreamsAndPipes) {
    struct Case {
        const char* what;
        std::string script;
        std::string standardOutput;
        std::string file;  // what out.asc holds, when it is made
        bool exeToo;       // run with tresk.exe too: no POSIX name, and standard input a file
        std::string warning;
    };
    const std::string ctrlZ = "Warning: Ctrl-Z at line 13 ends the input, and more of the file follows it\r\n";
    const Case cases[] = {
        {"standard input to a file", "exec \"$0\" - out.asc < x.net", "", withRemark("-"), true, ""},
        {"standard input alone: the output goes to standard output", "exec \"$0\" - < x.net", withRemark("-"), "",
         true, ""},
        {"standard input with a Ctrl-Z and more after it", "exec \"$0\" - out.asc < z.net", "", withRemark("-"), true,
         ctrlZ},
        {"a file to standard output", "exec \"$0\" x.net - > stdout.asc; ", kNetlistAsc, "", false, ""},
        {"a pipe alone: the output goes to standard output", "exec \"$0\" <(cat x.net)", "", "", false, ""},
        {"/dev/stdin alone, as root too, makes no /dev/stdin.asc", "exec \"$0\" /dev/stdin < x.net",
         withRemark("/dev/stdin"), "", false, ""},
        {"/dev/fd/N of a file alone makes no /dev/fd/N.asc", "exec \"$0\" /dev/fd/4 4< x.net", withRemark("/dev/fd/4"),
         "", false, ""},
        {"/proc/self/fd/0 of a file alone makes no /proc/self/fd/0.asc", "exec \"$0\" /proc/self/fd/0 < x.net",
         withRemark("/proc/self/fd/0"), "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (underLauncher() && !c.exeToo) continue;
        TempDir work;
        writeFile(work.path() + "/x.net", kNetlist);
        writeFile(work.path() + "/z.net", kNetlist + "\x1ajunk\n");
        std::string script = c.script;
        if (underLauncher()) script.replace(script.find("\"$0\""), 4, std::getenv("TRESK_E2E_LAUNCHER") + " \"$0\""s);
        auto run = runInShell(script, work.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(underLauncher() ? run.standardError : run.console, kBanner + c.warning + kNetlistTotals);
        if (c.script.find("<(cat") != std::string::npos) {
            // The remark names the pipe as the shell spelled it, /dev/fd/63 or so.
            EXPECT_EQ(run.standardOutput.find("*REMARK* /dev/fd/"), kNetlistAsc.find("*REMARK*"));
            EXPECT_EQ(run.standardOutput.substr(run.standardOutput.find("\r\n\r\n*PART*")),
                      kNetlistAsc.substr(kNetlistAsc.find("\r\n\r\n*PART*")));
        } else if (c.script.find("> stdout.asc") != std::string::npos) {
            EXPECT_EQ(readFile(work.path() + "/stdout.asc"), c.standardOutput);
        } else {
            EXPECT_EQ(run.standardOutput, c.standardOutput);
        }
        if (!c.file.empty()) {
            EXPECT_EQ(readFile(work.path() + "/out.asc"), c.file);
        }
        EXPECT_FALSE(fs::exists(work.path() + "/x.asc"));
        EXPECT_FALSE(fs::exists(work.path() + "/-.asc"));
    }
}

// An ordinary file in a folder under /dev is a file like any other: its output is made beside
// it. (The folder's name once made it a stream, and the netlist went to standard output.)
TEST(CommandLine, AFileInAFolderUnderDevIsAFile) {
    if (underLauncher()) GTEST_SKIP() << "POSIX folders";
    if (access("/dev/shm", W_OK | X_OK) != 0) GTEST_SKIP() << "no /dev/shm to write in";
    TempDir work("/dev/shm");
    writeFile(work.path() + "/x.net", kNetlist);
    auto run = runTresk({"x.net"}, work.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, kBanner + kNetlistTotals);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(entriesUnder(work.path()),
              (std::map<std::string, std::string>{{"x.net", kNetlist}, {"x.asc", kNetlistAsc}}));

    // Named by its whole path from another folder, the folder's name is on the command line.
    ASSERT_EQ(unlink((work.path() + "/x.asc").c_str()), 0);
    TempDir elsewhere;
    run = runTresk({work.path() + "/x.net"}, elsewhere.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardOutput, "");
    std::string named = kNetlistAsc;
    named.replace(named.find("x.net"), 5, work.path() + "/x.net");
    EXPECT_EQ(entriesUnder(work.path()),
              (std::map<std::string, std::string>{{"x.net", kNetlist}, {"x.asc", named}}));
}

// Bytes of the netlist and of names reach the console escaped, and the output as they are.
TEST(CommandLine, ControlBytesSteerNoTerminalAndBreakNoLine) {
    TempDir work;
    writeFile(work.path() + "/x.net", "[\nU\x1b[2K\x1b[1G 1\n0805\n1K\n\n\n\n]\n");
    auto run = runTresk({"x.net"}, work.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console,
              asConsole(kBanner +
                        "Warning: space or TAB in 1 designator(s), which PADS reads as a separator; first at line 2: "
                        "\"U\\x1B[2K\\x1B[1G 1\"\r\n" +
                        "\r\n1 components, 0 nets and 0 nodes had been generated.\r\n"));
    EXPECT_NE(readFile(work.path() + "/x.asc").find("U\x1b[2K\x1b[1G 1\t1K@0805\r\n"), std::string::npos);

    // The remark line stays one line, whatever the input's name holds.
    if (underLauncher()) return;  // Windows names hold no line end
    writeFile(work.path() + "/a\nb.net", kNetlist);
    run = runTresk({"a\nb.net"}, work.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(work.path() + "/a\nb.asc"), withRemark("a?b.net"));
}

TEST(CommandLine, AWarningIsCutBetweenCharacters) {
    TempDir work;
    // 29 two-byte letters and a space fill 59 bytes; the 30th letter runs across the cut.
    std::string node;
    for (int i = 0; i < 29; ++i) node += "\xd0\x9f";
    node += " \xd0\xbb\xd0\xbb-1";
    writeFile(work.path() + "/x.net", "(\nN\n" + node + "\n)\n");
    auto run = runTresk({"x.net"}, work.path());
    EXPECT_EQ(run.status, 0);
    const std::string shown = "first at line 3: \"" + node.substr(0, 59) + "...\"\r\n";
    EXPECT_EQ(run.console,
              asConsole(kBanner + "Warning: space or TAB in 1 node(s), which PADS reads as a separator; " + shown +
                        "Warning: characters beyond ASCII in 1 record(s), which PADS reads as code page 936 (Chinese); " +
                        shown + "\r\n0 components, 1 nets and 1 nodes had been generated.\r\n"));
}

// Wine now and then fails to start tresk.exe (status 1, an empty console: the address it maps
// for a new process was taken) or loses its server midway, and the test failed as if tresk
// had. The harness starts the program again when the launcher provably failed, and only then:
// a failing tresk is never run twice.
TEST(Harness, ALauncherThatFailsToStartIsRetriedAndAFailingProgramIsNot) {
    struct Case {
        const char* what;
        const char* failure;  // what the launcher does instead of running the program
        int failingCalls;     // calls that fail so, before it runs the program
        std::vector<std::string> arguments;
        int calls;
        int status;
    };
    const Case cases[] = {
        {"Wine's message", "echo 'wine: failed to open \"tresk.exe\": c0000135' >&2; exit 53", 1, {"x.net"}, 2, 0},
        {"Wine's error channel",
         "echo 'err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018' >&2; exit 1",
         1,
         {"x.net"},
         2,
         0},
        {"Wine's server lost", "echo 'wineserver crashed, please enable coredumps' >&2; exit 1", 2, {"x.net"}, 3, 0},
        // Seen with two test runs at once: Wine's own words, no banner, and status 0.
        {"Wine's error channel and status 0",
         "echo 'err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018' >/dev/tty; "
         "exit 0",
         1,
         {"x.net"},
         2,
         0},
        {"status 1 and nothing shown", "exit 1", 1, {"x.net"}, 2, 0},
        {"a launcher that never starts it, tried three times", "exit 1", 5, {"x.net"}, 3, 1},
        {"tresk failing", "exit 1", 0, {"-x"}, 1, 255},
        {"status 1 and words not Wine's", "echo 'Output file cannot be written: x' >&2; exit 1", 1, {"x.net"}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        writeFile(work.path() + "/x.net", kNetlist);
        const std::string calls = work.path() + "/calls";
        const std::string launcher = work.path() + "/launcher";
        writeFile(launcher, "#!/bin/sh\necho >>'" + calls + "'\nif [ $(wc -l <'" + calls + "') -le " +
                                std::to_string(c.failingCalls) + " ]; then " + c.failure + "; fi\nexec \"$@\"\n");
        chmod(launcher.c_str(), 0700);
        auto run = runLaunched(TRESK_BINARY, c.arguments, work.path(), Terminal::Controlling, launcher);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(readFile(calls), std::string(static_cast<std::size_t>(c.calls), '\n'));
    }
}

// A Wine server started by a run starts services that keep a copy of the terminal open for
// good, and the harness waited for them: the run ends with the program, and its console whole.
TEST(Harness, AProcessLeftHoldingTheTerminalEndsNoRun) {
    TempDir work;
    writeFile(work.path() + "/x.net", kNetlist);
    const std::string launcher = work.path() + "/launcher";
    const std::string left = work.path() + "/left";
    // Deaf to the hangup that the end of the program sends, as Wine's processes are.
    writeFile(launcher, "#!/bin/sh\ntrap '' HUP\nsleep 600 &\necho $! >'" + left + "'\ntrap - HUP\nexec \"$@\"\n");
    chmod(launcher.c_str(), 0700);
    auto run = runLaunched(TRESK_BINARY, {"x.net"}, work.path(), Terminal::Controlling, launcher);
    kill(std::stoi(readFile(left)), SIGKILL);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, kBanner + kNetlistTotals);
}

}  // namespace

namespace {

// Several netlists in one run. The inputs every case starts with: two that convert, one with a
// warning (so that --list lists something), one malformed and one empty; and a folder that a
// pattern must not take for a netlist.
const std::map<std::string, std::string> kEachInputs = {
    {"a.net", kNetlist},
    {"b.net", "[\nR1\n0805\n10K\n\n\n\n]\n(\nGND\nR1-1\n)\n"},
    {"c.net", "[\nCAN BUS\nDB9\nCAN\n\n\n\n]\n"},
    {"bad.net", "[\nR1\n0805\n10K\n\n\n\n]\n(\nGND\n"},
    {"empty.net", ""},
};

void writeEachInputs(const std::string& dir) {
    for (const auto& [name, bytes] : kEachInputs) writeFile(dir + "/" + name, bytes);
    fs::create_directory(dir + "/d.net");
}

// What the single run `tresk [--list] FILE` gives: its console after the banner, its status,
// its list and the files it leaves.
struct SingleRun {
    std::string console;
    int status;
    std::string list;
    std::map<std::string, std::string> files;
};

SingleRun singleRun(const std::string& file, bool listing) {
    TempDir work;
    writeEachInputs(work.path());
    // A pattern that matched nothing is named as not found, as a name that is not there.
    if (file.find('*') != std::string::npos) {
        return {asConsole(usage(listing ? 3 : 2, "Input file not found: " + file).substr(kBanner.size())), 255, "",
                filesUnder(work.path())};
    }
    std::vector<std::string> arguments = {file};
    if (listing) arguments.insert(arguments.begin(), "--list");
    const auto run = runTresk(arguments, work.path());
    const std::string banner = asConsole(kBanner);
    EXPECT_EQ(run.console.substr(0, banner.size()), banner);
    return {run.console.substr(banner.size()), run.status, run.standardOutput, filesUnder(work.path())};
}

// tresk --each FILE...: each file gives the output, the console text and the status of the
// single run of that file, one after another, each named before its text; then a count of the
// files converted and which were not. The status is that of the first file that did not end
// with 0. On Windows tresk.exe matches a pattern itself; on Linux the shell does, and a "*"
// that reaches tresk is a name like any other.
TEST(Each, EveryFileGivesWhatItsSingleRunGives) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::string> files;  // converted in turn, each as its single run
    };
    const std::vector<std::string> matched =
        underLauncher() ? std::vector<std::string>{"a.net", "b.net", "bad.net", "c.net", "empty.net"}
                        : std::vector<std::string>{"*.net"};
    const Case cases[] = {
        {"one file", {"--each", "a.net"}, {"a.net"}},
        {"three files", {"--each", "a.net", "b.net", "c.net"}, {"a.net", "b.net", "c.net"}},
        {"a missing file: the others convert", {"--each", "a.net", "missing.net", "b.net"},
         {"a.net", "missing.net", "b.net"}},
        {"a malformed file first: the others convert, and its status is the run's", {"--each", "bad.net", "missing.net", "a.net"},
         {"bad.net", "missing.net", "a.net"}},
        {"with --list: each file's list under its own path", {"--list", "--each", "c.net", "a.net", "bad.net"},
         {"c.net", "a.net", "bad.net"}},
        {"--list after --each", {"--each", "c.net", "--list"}, {"c.net"}},
        {"with --list, a missing file: its usage failure counts the words of its single run",
         {"--list", "--each", "missing.net", "c.net"}, {"missing.net", "c.net"}},
        {"a file with nothing to convert is not converted, and its status is the run's",
         {"--each", "a.net", "empty.net", "bad.net"}, {"a.net", "empty.net", "bad.net"}},
        {"a pattern", {"--each", "*.net"}, matched},
        {"a pattern that matches nothing", {"--each", "z*.net", "a.net"}, {"z*.net", "a.net"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool listing = std::find(c.arguments.begin(), c.arguments.end(), "--list") != c.arguments.end();
        std::string console = asConsole(kBanner);
        std::string list;
        int status = 0;
        std::vector<std::string> notConverted;
        std::map<std::string, std::string> files;
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const SingleRun single = singleRun(c.files[i], listing);
            console += asConsole((i > 0 ? "\r\n" : "") + c.files[i] + ":\r\n") + single.console;
            if (!single.console.empty() && single.console.back() != '\n') console += asConsole("\r\n");
            list += single.list;
            if (single.status != 0) {
                if (status == 0) status = single.status;
                notConverted.push_back(c.files[i]);
            }
            files.insert(single.files.begin(), single.files.end());
        }
        std::string count = std::to_string(c.files.size() - notConverted.size()) + " of " +
                            std::to_string(c.files.size()) + " netlists converted";
        for (std::size_t i = 0; i < notConverted.size(); ++i) count += (i == 0 ? "; not converted: " : ", ") + notConverted[i];
        console += asConsole("\r\n" + count + "\r\n");

        TempDir work;
        writeEachInputs(work.path());
        const auto run = runTresk(c.arguments, work.path());
        EXPECT_EQ(run.status, status);
        EXPECT_EQ(run.console, console);
        EXPECT_EQ(run.standardOutput, list);
        EXPECT_EQ(run.standardError, "");
        EXPECT_EQ(filesUnder(work.path()), files);
    }
}

// The command line as the plain rules have it stays as it was, with a line that shows the way
// to several netlists where it looks like an attempt at them; --each that cannot run converts
// nothing. A pattern that reaches the plain command line is a name no file has: on Windows,
// where the Command Prompt leaves "tresk *.net" to the program, it was refused as an invalid
// name ("Input file cannot be read: *.net (Invalid name)"), with no word of --each.
TEST(Each, ThePlainCommandLineKeepsItsRules) {
    const std::string hint = "To convert several netlists: tresk --each FILE...";
    const std::string patternHint = underLauncher() ? hint + "\r\n" : "";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string console;
        std::map<std::string, std::string> made;  // the files it makes
    };
    const Case cases[] = {
        {"one word", {"a.net"}, 0, kBanner + kNetlistTotals, {{"a.asc", withRemark("a.net")}}},
        {"two netlists, as *.net makes them", {"a.net", "b.net"}, 255,
         usage(3, hint + "\r\nNot replaced, as it holds no PADS netlist: b.net"), {}},
        {"a netlist and a file of other text: no hint", {"a.net", "notes.txt"}, 255,
         usage(3, "Not replaced, as it holds no PADS netlist: notes.txt"), {}},
        // A netlist is known by the text it holds, as a conversion reads it.
        {"two netlists, the second in UTF-16", {"a.net", "utf16.net"}, 255,
         usage(3, hint + "\r\nNot replaced, as it holds no PADS netlist: utf16.net"), {}},
        {"two netlists, the first in UTF-16", {"utf16.net", "b.net"}, 255,
         usage(3, hint + "\r\nNot replaced, as it holds no PADS netlist: b.net"), {}},
        {"two netlists, the second of nets alone", {"a.net", "nets.net"}, 255,
         usage(3, hint + "\r\nNot replaced, as it holds no PADS netlist: nets.net"), {}},
        {"two netlists, the second after lines of other text", {"a.net", "header.net"}, 255,
         usage(3, hint + "\r\nNot replaced, as it holds no PADS netlist: header.net"), {}},
        // One netlist was named: its made output is in the way, not a second netlist.
        {"one word whose made output holds a netlist: no hint", {"p.net"}, 255,
         usage(2, "Not replaced, as it holds no PADS netlist: p.asc"), {}},
        {"three words", {"a.net", "b.net", "c.net"}, 255, usage(4, hint), {}},
        {"three words and --list", {"--list", "a.net", "b.net", "c.net"}, 255, usage(5, hint), {}},
        {"--each without a file", {"--each"}, 255, usage(2, "No netlist named after --each"), {}},
        {"--list --each without a file", {"--list", "--each"}, 255, usage(3, "No netlist named after --each"), {}},
        {"--each with an unknown option: nothing converts", {"--each", "a.net", "-x"}, 255,
         usage(4, "Unknown option: -x"), {}},
        {"a pattern as the input", {"*.net"}, 255, usage(2, patternHint + "Input file not found: *.net"), {}},
        {"a pattern as the input, with an output", {"--list", "?.net", "out.asc"}, 255,
         usage(4, patternHint + "Input file not found: ?.net"), {}},
        {"a pattern that matches nothing: no hint", {"z*.net"}, 255, usage(2, "Input file not found: z*.net"), {}},
        {"a pattern that matches one netlist", {"c*.net"}, 255, usage(2, patternHint + "Input file not found: c*.net"),
         {}},
        // Only the name part is matched: Windows refuses "*" in a folder's name as it refuses it in any.
        {"a pattern in the folder part is no pattern", {"s*/a.net"}, 255,
         usage(2, underLauncher() ? "Input file cannot be read: s*/a.net (Invalid name)"
                                  : "Input file not found: s*/a.net"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        writeEachInputs(work.path());
        writeFile(work.path() + "/notes.txt", "board notes\n");
        writeFile(work.path() + "/utf16.net", utf16Of(kNetlist, true, false));
        writeFile(work.path() + "/nets.net", "(\nVCC\nU1-14\n)\n");
        std::string header;
        for (int i = 1; i <= 8; ++i) header += "Netlist of board rev. B, sheet " + std::to_string(i) + " of 8\n";
        writeFile(work.path() + "/header.net", header + kNetlist);
        writeFile(work.path() + "/p.net", kNetlist);
        writeFile(work.path() + "/p.asc", kNetlist);
        auto expected = filesUnder(work.path());
        expected.insert(c.made.begin(), c.made.end());
        const auto run = runTresk(c.arguments, work.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.console, asConsole(c.console));
        EXPECT_EQ(filesUnder(work.path()), expected);
    }
}

// The names of the files are shown as the console shows every path: a control byte in one
// steers no terminal, before the file's text and in the last line alike.
TEST(Each, NamesAreEscapedAsOnTheConsole) {
    if (underLauncher()) GTEST_SKIP() << "Windows names hold no control byte";
    TempDir work;
    writeEachInputs(work.path());
    const std::string missing = "a\033[2Jb.net", shown = "a\\x1B[2Jb.net";
    const auto run = runTresk({"--each", missing, "a.net"}, work.path());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.console, usage(2, shown + ":\r\nInput file not found: " + shown) + "\r\n\r\na.net:\r\n" +
                               kNetlistTotals + "\r\n1 of 2 netlists converted; not converted: " + shown + "\r\n");
}

// The hint looks at the first bytes of the two files: a FIFO as input is not opened a second
// time for them, which would wait for a writer that has gone.
TEST(Each, TheHintReadsNoFifoTwice) {
    TempDir work;
    writeEachInputs(work.path());
    const std::string fifo = work.path() + "/fifo.net";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t writer = fork();
    if (writer == 0) {
        writeFile(fifo, kNetlist);
        _exit(0);
    }
    auto run = runTresk({"fifo.net", "b.net"}, work.path());
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.console, asConsole(usage(3, "Not replaced, as it holds no PADS netlist: b.net")));
}

}  // namespace

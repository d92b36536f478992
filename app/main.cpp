// tresk: converts a Protel netlist into a PADS ASCII netlist.
#include "console_channel.h"
#include "driver.h"
#include "each_netlist.h"

#ifdef _WIN32
#include <string>
#include <vector>

#include "platform.h"

// Windows hands the command line over in UTF-16; the ANSI form would lose every name that
// its code page cannot hold.
int wmain(int argc, wchar_t** argv) {
    const std::vector<std::string> arguments = tresk::argumentsFromWide(argc, argv);
    std::vector<const char*> words;
    for (const std::string& argument : arguments) words.push_back(argument.c_str());
    tresk::ConsoleChannel console = tresk::ConsoleChannel::openDevice();
    // A console window made for tresk alone closes as tresk ends: it stays until it is read.
    const bool windowOfItsOwn = tresk::waitsBeforeClosing(tresk::consoleProcessCount());
    // Explorer hands every file of a drop to the program they are dropped on: several
    // netlists dropped on tresk.exe are converted one after another, as --each converts them.
    if (windowOfItsOwn && tresk::isDropOfSeveralFiles(argc, words.data())) words.insert(words.begin() + 1, "--each");
    const int status =
        static_cast<int>(tresk::runCommandLine(static_cast<int>(words.size()), words.data(), console));
    if (windowOfItsOwn) {
        tresk::promptBeforeClosing(console);
        tresk::waitForEnter();
    }
    return status;
}
#else
int main(int argc, char** argv) {
    tresk::ConsoleChannel console = tresk::ConsoleChannel::openDevice();
    // Returning runs the C runtime's exit, which flushes the console's buffer.
    return static_cast<int>(tresk::runCommandLine(argc, argv, console));
}
#endif

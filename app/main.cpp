// tresk: converts a Protel netlist into a PADS ASCII netlist.
#include "console_channel.h"
#include "driver.h"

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
    const int status = static_cast<int>(tresk::runTresk(argc, words.data(), console));
    // A console window made for tresk alone closes as tresk ends: it stays until it is read.
    if (tresk::waitsBeforeClosing(tresk::consoleProcessCount())) {
        tresk::promptBeforeClosing(console);
        tresk::waitForEnter();
    }
    return status;
}
#else
int main(int argc, char** argv) {
    tresk::ConsoleChannel console = tresk::ConsoleChannel::openDevice();
    // Returning runs the C runtime's exit, which flushes the console's buffer.
    return static_cast<int>(tresk::runTresk(argc, argv, console));
}
#endif

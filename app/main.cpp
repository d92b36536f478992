// tresk: converts a Protel netlist into a PADS ASCII netlist.
#include "console_channel.h"
#include "driver.h"

int main(int argc, char** argv) {
    tresk::ConsoleChannel console = tresk::ConsoleChannel::openDevice();
    // Returning runs the C runtime's exit, which flushes the console's buffer.
    return static_cast<int>(tresk::runTresk(argc, argv, console));
}

// Several netlists in one run: tresk --each FILE..., and several files dropped on tresk.exe.
#pragma once

#include "console_channel.h"
#include "driver.h"

namespace tresk {

// Runs the command line `argc`/`argv`. One that holds --each converts every other word (but
// a first --list) as an input of its own, in turn, as runTresk converts an input named alone:
// the banner once, each file named before its text, and at the end a line that says how many
// were converted and which were not. The status is 0 when every file ended with 0, and else
// that of the first file that did not. Any other command line is runTresk's.
ExitStatus runCommandLine(int argc, const char* const* argv, ConsoleChannel& console);

// True when the words of `argc`/`argv` are a drop of several files on tresk.exe that the
// plain command line would refuse: two or more words, none an option, each an existing file,
// and with two words, a second that holds something other than a PADS netlist (a file that the
// plain command line would not replace). Such a drop is converted as --each converts.
bool isDropOfSeveralFiles(int argc, const char* const* argv);

}  // namespace tresk

// Prints the program's table of warnings, one kind a line: its name, its words (N for the
// count, L for the line), what it means and what to do, separated by TABs. The documentation
// check holds the README's tables against it.
#include <cstdio>
#include <string>

#include "app/warnings.h"

int main() {
    for (int kind = 0; kind < tresk::kWarningKinds; ++kind) {
        const tresk::WarningWords& words = tresk::warningWords(static_cast<tresk::WarningKind>(kind));
        std::string shown = words.words;
        for (const char* mark : {"{N}", "{L}"}) {
            for (std::size_t at = shown.find(mark); at != std::string::npos; at = shown.find(mark)) {
                shown.replace(at, 3, mark[1] == 'N' ? "N" : "L");
            }
        }
        std::printf("%s\t%s\t%s\t%s\n", words.name, shown.c_str(), words.meaning, words.whatToDo);
    }
    return 0;
}

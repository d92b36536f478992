// Prints the program's table of warnings, one kind a line: its name, its words ({N} for the
// count, {L} for the line), what it means, what to do, and its words for one record in a list,
// separated by TABs. The documentation
// check holds the README's tables against it, the page's check its warnings.
#include <cstdio>

#include "app/warnings.h"

int main() {
    for (int kind = 0; kind < tresk::kWarningKinds; ++kind) {
        const tresk::WarningWords& words = tresk::warningWords(static_cast<tresk::WarningKind>(kind));
        std::printf("%s\t%s\t%s\t%s\t%s\n", words.name, words.words, words.meaning, words.whatToDo, words.singular);
    }
    return 0;
}

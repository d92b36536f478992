// Several netlists in one run, one after another.
#include "each_netlist.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/base/pads_signature.h"
#include "platform.h"

namespace tresk {

namespace {

constexpr std::string_view kEachOption = "--each";

// A file to convert: a word as typed, or a file its pattern matched; or a pattern that matched
// nothing, which is named as not found.
struct EachFile {
    std::string path;
    bool matched = true;
};

// The last line: "3 of 3 netlists converted", and which were not.
void printHowManyConverted(ConsoleChannel& console, std::size_t total, const std::vector<std::string>& notConverted) {
    console.number(static_cast<std::int64_t>(total - notConverted.size()));
    console.text(" of ");
    console.number(static_cast<std::int64_t>(total));
    console.text(" netlists converted");
    for (std::size_t i = 0; i < notConverted.size(); ++i) {
        console.text(i == 0 ? "; not converted: " : ", ");
        console.foreignText(notConverted[i]);
    }
    console.line();
}

// Converts each of `files` as runTresk converts an input named alone; nothing of one file
// stays while the next converts.
ExitStatus convertEach(ConsoleChannel& console, const std::vector<EachFile>& files, bool listing) {
    // The word count that a file's usage failure shows: that of the file named alone.
    const int wordCount = listing ? 3 : 2;
    ExitStatus status = ExitStatus::Converted;
    std::vector<std::string> notConverted;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A usage failure's count ends with no line end.
        if (!console.atLineStart()) console.line();
        if (i > 0) console.line();
        console.foreignText(files[i].path);
        console.line(":");
        console.flush();
        const ExitStatus fileStatus =
            files[i].matched ? convertFile(console, {files[i].path.c_str()}, listing, wordCount)
                             : refuseCommandLine(console, "Input file not found: ", files[i].path,
                                                 wordCount);
        if (fileStatus != ExitStatus::Converted) {
            if (status == ExitStatus::Converted) status = fileStatus;
            notConverted.push_back(files[i].path);
        }
        console.flush();
    }
    if (!console.atLineStart()) console.line();
    console.line();
    printHowManyConverted(console, files.size(), notConverted);
    return status;
}

}  // namespace

ExitStatus runCommandLine(int argc, const char* const* argv, ConsoleChannel& console) {
    bool each = false;
    for (int i = 1; i < argc; ++i) each = each || std::string_view(argv[i]) == kEachOption;
    if (!each) return runTresk(argc, argv, console);

    printBanner(console);
    console.flush();
    // --list and --each may stand anywhere; the files are the other words, in their order.
    bool listing = false;
    bool eachSeen = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == kListOption && !listing) {
            listing = true;
        } else if (word == kEachOption && !eachSeen) {
            eachSeen = true;
        } else {
            words.emplace_back(word);
        }
    }
    if (words.empty()) return refuseCommandLine(console, "No netlist named after --each", "", argc);
    // A command line that cannot be run converts none of its files.
    for (const std::string& word : words) {
        if (isOption(word)) return refuseCommandLine(console, "Unknown option: ", word, argc);
    }
    // Every pattern is matched before anything is converted, so that no output made on the
    // way is taken for an input.
    std::vector<EachFile> files;
    for (const std::string& word : words) {
        const std::vector<std::string> named = filesNamedBy(word);
        if (named.empty()) files.push_back({word, false});
        for (const std::string& path : named) files.push_back({path, true});
    }
    return convertEach(console, files, listing);
}

bool isDropOfSeveralFiles(int argc, const char* const* argv) {
    if (argc < 3) return false;
    for (int i = 1; i < argc; ++i) {
        if (isOption(argv[i]) || argv[i] == kStandardStream) return false;
    }
    for (int i = 1; i < argc; ++i) {
        InputRefusal refusal = InputRefusal::None;
        int error = 0;
        std::FILE* file = openInputFile(argv[i], refusal, error);
        if (!file) return false;
        char start[kPadsSignatureSize];
        const bool regular = isRegularFile(file);
        const std::size_t size = regular ? std::fread(start, 1, sizeof start, file) : 0;
        std::fclose(file);
        if (!regular) return false;
        // Two words that the plain command line takes: an input, and an output it may replace.
        if (argc == 3 && i == 2 && (size == 0 || beginsLikePadsNetlist(std::string_view(start, size)))) return false;
    }
    return true;
}

}  // namespace tresk

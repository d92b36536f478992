// Several netlists in one run: what a drop on tresk.exe is taken for, and what a pattern names.
#include "app/each_netlist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/platform.h"

namespace tresk {
namespace {

namespace fs = std::filesystem;

// A folder of its own, made new and removed with everything in it.
class Folder {
public:
    Folder() {
        for (std::uint32_t n = std::random_device{}();; ++n) {
            path_ = fs::temp_directory_path() / ("tresk-each-" + std::to_string(n));
            if (fs::create_directory(path_)) break;
        }
    }
    ~Folder() { fs::remove_all(path_); }
    std::string file(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
        return at(name);
    }
    std::string at(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Several files dropped are converted one after another only where the plain command line
// would refuse them: never two words that name an input and an output it may replace.
TEST(EachNetlist, ADropOfSeveralFilesIsOnlyWhatThePlainCommandLineRefuses) {
    Folder folder;
    const std::string a = folder.file("a.net", "[\nU1\nDIP14\n74LS00\n\n\n\n]\n");
    const std::string b = folder.file("b.net", "(\nVCC\nU1-14\n)\n");
    const std::string pads = folder.file("old.asc", "!PADS-POWERPCB-V2005.0\r\n");
    const std::string empty = folder.file("empty.asc", "");
    const std::string missing = folder.at("missing.net");
    fs::create_directory(folder.at("sub"));
    struct Case {
        const char* what;
        std::vector<std::string> words;
        bool drop;
    };
    const Case cases[] = {
        {"two netlists", {a, b}, true},
        {"three files, a PADS netlist among them", {a, b, pads}, true},
        {"three files, a PADS netlist second: no output, as three words have none", {a, pads, b}, true},
        {"a netlist and a PADS netlist to replace", {a, pads}, false},
        {"a netlist and an empty file to replace", {a, empty}, false},
        {"a PADS netlist first: the second is still no output to replace", {pads, a}, true},
        {"one file", {a}, false},
        {"a file that is not there", {a, b, missing}, false},
        {"a folder", {a, b, folder.at("sub")}, false},
        {"an option", {a, b, "--list"}, false},
        {"standard input", {a, "-"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const char*> argv = {"tresk"};
        for (const std::string& word : c.words) argv.push_back(word.c_str());
        EXPECT_EQ(isDropOfSeveralFiles(static_cast<int>(argv.size()), argv.data()), c.drop);
    }
}

#ifdef _WIN32
// tresk.exe matches "*" and "?" in the file part, as Windows programs do: files only, in name
// order whatever the case, with the folder part as typed; nothing for a pattern without a match.
// "*.net" took x.netlist, whose short name X~1.NET Windows matches too.
TEST(EachNetlist, APatternNamesTheFilesItMatchesInNameOrder) {
    Folder folder;
    for (const char* name : {"b.net", "A.net", "bad.net", "c.asc", "x.netlist", "README"}) folder.file(name, "x");
    fs::create_directory(folder.at("d.net"));
    fs::create_directory(folder.at("sub"));
    folder.file("sub/e.net", "x");
    const std::string in = folder.at("");
    EXPECT_EQ(filesNamedBy(in + "*.net"), (std::vector<std::string>{in + "A.net", in + "b.net", in + "bad.net"}));
    EXPECT_EQ(filesNamedBy(in + "?.NET"), (std::vector<std::string>{in + "A.net", in + "b.net"}));
    EXPECT_EQ(filesNamedBy(in + "b*t"), (std::vector<std::string>{in + "b.net", in + "bad.net"}));
    EXPECT_EQ(filesNamedBy(in + "*.*"), (std::vector<std::string>{in + "A.net", in + "b.net", in + "bad.net",
                                                                  in + "c.asc", in + "README", in + "x.netlist"}));
    EXPECT_EQ(filesNamedBy(in + "c.*"), std::vector<std::string>{in + "c.asc"}) << "\".*\" after a name with a dot";
    EXPECT_EQ(filesNamedBy(in + "README.*"), std::vector<std::string>{in + "README"}) << "\".*\" after one without";
    EXPECT_EQ(filesNamedBy(in + "sub/?.net"), std::vector<std::string>{in + "sub/e.net"}) << "\"/\" kept as typed";
    EXPECT_EQ(filesNamedBy(in + "z*.net"), std::vector<std::string>{});
    EXPECT_EQ(filesNamedBy(in + "b.net"), std::vector<std::string>{in + "b.net"});
    EXPECT_EQ(filesNamedBy("no*such\\b.net"), std::vector<std::string>{"no*such\\b.net"}) << "a folder part is no pattern";
}
#else
// The shell has matched its patterns: a word is the file it names, "*" and all.
TEST(EachNetlist, APatternIsTheShellsToMatch) {
    EXPECT_EQ(filesNamedBy("*.net"), std::vector<std::string>{"*.net"});
    EXPECT_EQ(filesNamedBy("sub/b?.net"), std::vector<std::string>{"sub/b?.net"});
}
#endif

}  // namespace
}  // namespace tresk

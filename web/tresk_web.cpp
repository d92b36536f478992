// The conversion in the browser. The page's worker hands the netlist over a block at a time
// and takes the output a block at a time, so that the module's memory stays bounded by the
// longest line, as on the command line; the console text is what the command line prints.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/console_channel.h"
#include "app/driver.h"
#include "netlist/read/byte_source.h"
#include "netlist/write/pads_writer.h"

namespace {

// The worker's side (worker.js): each copies bytes between the module's memory and its own.
EM_JS(int, pageRead, (char* into, std::size_t room), { return Module["treskRead"](into, room); });
EM_JS(void, pageWrite, (const char* data, std::size_t size), { Module["treskWrite"](data, size); });
EM_JS(void, pageConsole, (const char* data, std::size_t size), { Module["treskConsole"](data, size); });

class PageSource : public tresk::ByteSource {
public:
    std::ptrdiff_t read(char* into, std::size_t room) override { return pageRead(into, room); }
};

class PageSink : public tresk::ByteSink {
public:
    bool write(const char* data, std::size_t size) override {
        pageWrite(data, size);
        return true;
    }
};

}  // namespace

// Converts the netlist the worker serves, of `inputBytes` bytes, as `tresk NAME out.asc`
// would: the output and then the console text go to the worker, and the exit status is
// returned.
extern "C" EMSCRIPTEN_KEEPALIVE int treskConvert(const char* name, double inputBytes) {
    char* consoleText = nullptr;
    std::size_t consoleSize = 0;
    std::FILE* consoleStream = open_memstream(&consoleText, &consoleSize);
    tresk::ExitStatus status = tresk::ExitStatus::FileFailure;
    {
        tresk::ConsoleChannel console(consoleStream);
        tresk::printBanner(console);
        PageSource source;
        PageSink sink;
        tresk::Conversion conversion;
        tresk::convertNetlist(name, source, static_cast<std::uint64_t>(inputBytes), sink, conversion);
        // The page's sink never fails, and a read that fails there has no system error to tell.
        tresk::RunFiles files;
        files.inputPath = name;
        files.outputPath = tresk::deriveOutputName(name);
        status = tresk::reportOutcome(console, conversion.result, conversion.written, conversion.totals,
                                      conversion.limits, files);
    }
    if (consoleStream) std::fclose(consoleStream);
    pageConsole(consoleText, consoleSize);
    std::free(consoleText);
    return static_cast<int>(status);
}

// The output's name, as the command line makes it from the input's: board.net gives board.asc.
extern "C" EMSCRIPTEN_KEEPALIVE const char* treskOutputName(const char* name) {
    static std::string outputName;
    outputName = tresk::deriveOutputName(name);
    return outputName.c_str();
}

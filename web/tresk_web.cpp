// The conversion in the browser. The page's worker hands the netlist over a block at a time
// and takes the output a block at a time, so that the module's memory stays bounded by the
// longest line, as on the command line; the console text is what the command line prints.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/console_channel.h"
#include "app/driver.h"
#include "app/warnings.h"
#include "netlist/read/byte_source.h"
#include "netlist/write/pads_writer.h"

namespace {

// The worker's side (worker.js): each copies bytes between the module's memory and its own.
EM_JS(int, pageRead, (char* into, std::size_t room), { return Module["treskRead"](into, room); });
EM_JS(void, pageWrite, (const char* data, std::size_t size), { Module["treskWrite"](data, size); });
EM_JS(void, pageConsole, (const char* data, std::size_t size), { Module["treskConsole"](data, size); });
// What the run came to, as data for the page to word: JSON text.
EM_JS(void, pageResult, (const char* json), { Module["treskResult"](UTF8ToString(json)); });
EM_JS(void, pageList, (const char* data, std::size_t size), { Module["treskList"](data, size); });

// What `print` writes on a console channel, as text.
template <typename Print>
std::string printed(Print print) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    {
        tresk::ConsoleChannel console(stream);
        print(console);
    }
    if (stream) std::fclose(stream);
    std::string result(text ? text : "", size);
    std::free(text);
    return result;
}

// `text`, console text and so UTF-8, as a JSON string.
std::string jsonString(std::string_view text) {
    static const char kHexDigits[] = "0123456789abcdef";
    std::string json = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            json += "\\u00";
            json += kHexDigits[byte >> 4];
            json += kHexDigits[byte & 0xf];
        } else {
            json += c;
        }
    }
    return json + "\"";
}

// The run as data: the totals, the line a run stopped at, what an input without a block is,
// and every warning with its count, first line and text as the console shows them, and what
// it means and what to do, from the program's table of warnings.
std::string resultJson(const tresk::Conversion& conversion) {
    const tresk::ConversionResult& result = conversion.result;
    std::string json = "{\"components\":" + std::to_string(conversion.totals.components) +
                       ",\"nets\":" + std::to_string(conversion.totals.nets) +
                       ",\"nodes\":" + std::to_string(conversion.totals.nodes) +
                       ",\"line\":" + std::to_string(result.line);
    if (result.noBlock != tresk::NoBlockCause::None) {
        json += ",\"cause\":" +
                jsonString(printed([&](tresk::ConsoleChannel& console) { tresk::printNoBlockCause(console, result); }));
    }
    json += ",\"warnings\":[";
    const char* separator = "";
    for (const tresk::Warning& warning : tresk::toldWarnings(conversion.limits, result)) {
        const tresk::WarningWords& words = tresk::warningWords(warning.kind);
        const std::string text = printed([&](tresk::ConsoleChannel& console) { console.foreignText(warning.text); });
        json += separator;
        separator = ",";
        json +=
            "{\"kind\":" + jsonString(words.name) + ",\"words\":" +
            jsonString(printed([&](tresk::ConsoleChannel& console) { tresk::printWarningWords(console, warning); })) +
            ",\"count\":" + std::to_string(warning.count) + ",\"line\":" + std::to_string(warning.line) + ",\"text\":" +
            jsonString(words.insteadOfText ? std::string(words.insteadOfText) : text + (warning.textCut ? "..." : "")) +
            ",\"meaning\":" + jsonString(words.meaning) + ",\"whatToDo\":" + jsonString(words.whatToDo) +
            ",\"singular\":" + jsonString(words.singular) + "}";
    }
    return json + "]}";
}

// The list of warned records goes to the worker a block at a time, as the command line writes
// it on standard output.
ssize_t writeList(void*, const char* data, std::size_t size) {
    pageList(data, size);
    return static_cast<ssize_t>(size);
}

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
// would: the output, the console text and the run as data go to the worker, and the exit
// status is returned.
extern "C" EMSCRIPTEN_KEEPALIVE int treskConvert(const char* name, double inputBytes) {
    char* consoleText = nullptr;
    std::size_t consoleSize = 0;
    std::FILE* consoleStream = open_memstream(&consoleText, &consoleSize);
    tresk::ExitStatus status = tresk::ExitStatus::FileFailure;
    tresk::Conversion conversion;
    {
        tresk::ConsoleChannel console(consoleStream);
        tresk::printBanner(console);
        PageSource source;
        PageSink sink;
        // Every warned record, as `tresk --list NAME` lists them, with the bytes each warning is
        // about marked (the worker takes the marks out for the list to download).
        std::FILE* listStream = fopencookie(nullptr, "w", {nullptr, writeList, nullptr, nullptr});
        static char listBuffer[1 << 16];
        if (listStream) std::setvbuf(listStream, listBuffer, _IOFBF, sizeof listBuffer);
        tresk::ConsoleChannel listChannel(listStream);
        tresk::WarnedRecordList list(listChannel, name, true);
        tresk::convertNetlist(name, source, static_cast<std::uint64_t>(inputBytes), sink, conversion,
                              listStream ? &list : nullptr);
        if (listStream) std::fclose(listStream);
        // The page's sink never fails, and a read that fails there has no system error to tell.
        tresk::RunFiles files;
        files.inputPath = name;
        files.outputPath = tresk::deriveOutputName(name);
        status = tresk::reportOutcome(console, conversion.result, conversion.written, conversion.totals,
                                      conversion.limits, files);
    }
    if (consoleStream) std::fclose(consoleStream);
    pageConsole(consoleText, consoleSize);
    pageResult(resultJson(conversion).c_str());
    std::free(consoleText);
    return static_cast<int>(status);
}

// The output's name, as the command line makes it from the input's: board.net gives board.asc.
extern "C" EMSCRIPTEN_KEEPALIVE const char* treskOutputName(const char* name) {
    static std::string outputName;
    outputName = tresk::deriveOutputName(name);
    return outputName.c_str();
}

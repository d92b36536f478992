// Model of the Protel block rules, PADS read-back, and the conversion checks.
#include "conversion_check.h"

#include <vector>

#include "netlist/protel_reader.h"

namespace tresk_check {

namespace {

using tresk::ConversionOutcome;

// One part or one signal, in output order.
struct Record {
    bool isPart = false;
    std::string designator, footprint, comment;  // a part
    std::string name;                            // a signal
    std::vector<std::string> nodes;              // a signal's nodes, designator "." pin

    bool operator==(const Record& other) const {
        return isPart == other.isPart && designator == other.designator && footprint == other.footprint &&
               comment == other.comment && name == other.name && nodes == other.nodes;
    }
};

struct Expected {
    ConversionOutcome outcome = ConversionOutcome::Converted;
    std::vector<std::string> report;
    std::vector<Record> records;  // everything written, the cut-short net included
    long long components = 0, nets = 0, nodes = 0;
};

// The whole input as lines: Ctrl-Z ends it, LF ends a line, a CR just before LF belongs
// to the line end, a NUL ends a line's text.
std::vector<std::string> splitLines(std::string_view input) {
    input = input.substr(0, input.find('\x1a'));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t lf = input.find('\n', start);
        std::string_view line = input.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line.substr(0, line.find('\0')));
        start = lf == std::string_view::npos ? input.size() : lf + 1;
    }
    return lines;
}

Expected model(std::string_view input) {
    const std::vector<std::string> lines = splitLines(input);
    auto lineAt = [&](std::size_t i) { return i < lines.size() ? lines[i] : std::string(); };
    Expected expected;
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::string& line = lines[i++];
        if (line == "[") {
            Record part;
            part.isPart = true;
            part.designator = lineAt(i);
            part.footprint = lineAt(i + 1);
            part.comment = lineAt(i + 2);
            std::string closing = lineAt(i + 6);
            i += 7;
            if (closing.empty() || closing[0] != ']') {
                expected.outcome = ConversionOutcome::MalformedComponent;
                expected.report = {part.designator, part.footprint, part.comment, closing};
                return expected;
            }
            expected.records.push_back(part);
            ++expected.components;
        } else if (line == "(") {
            if (i >= lines.size()) {
                expected.outcome = ConversionOutcome::MalformedNet;
                expected.report = {"", ""};
                return expected;
            }
            Record net;
            net.name = lines[i++];
            ++expected.nets;
            for (;;) {
                if (i >= lines.size() || lines[i].find('-') == std::string::npos || lines[i][0] == ')') {
                    if (i < lines.size() && !lines[i].empty() && lines[i][0] == ')') break;
                    expected.outcome = ConversionOutcome::MalformedNet;
                    expected.report = {net.name, lineAt(i)};
                    expected.records.push_back(net);
                    return expected;
                }
                std::string node = lines[i++];
                node[node.find('-')] = '.';
                net.nodes.push_back(node);
                ++expected.nodes;
            }
            ++i;
            expected.records.push_back(net);
        }
    }
    return expected;
}

// True when the PADS layout can give the record back unchanged: it has no quoting, so a
// TAB in a designator, a space in a node or an "@" that could end the comment is ambiguous.
bool representable(const Record& record) {
    if (record.isPart) {
        return record.designator.find('\t') == std::string::npos && record.designator.rfind("*SIGNAL* ", 0) != 0 &&
               record.footprint.find('@') == std::string::npos &&
               (!record.footprint.empty() || record.comment.find('@') == std::string::npos);
    }
    for (const std::string& node : record.nodes) {
        if (node.find(' ') != std::string::npos) return false;
    }
    return true;
}

const std::string kPath = "fuzz.net";
const std::string kPartTitle = "*PART*       ITEMS";
const std::string kSignalTitle = "*SIGNAL* ";
const std::string kEndMarker = "*END*     OF ASCII OUTPUT FILE";

// Reads a PADS netlist back into records. `complete`: the file must end with the end
// marker; otherwise it was cut short after a malformed block and may end anywhere after a
// record. Returns what is wrong with the layout, or an empty text.
std::string readPads(const std::string& output, bool complete, std::vector<Record>& records) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    bool openLine = false;
    while (start < output.size()) {
        std::size_t end = output.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(output.substr(start));
            openLine = true;
            break;
        }
        lines.push_back(output.substr(start, end - start));
        start = end + 2;
    }
    if (openLine && complete) return "output does not end with CR LF";
    if (lines.size() < 4 ||
        lines[0] != "!PADS-POWERPCB-V2005.0-MILS-250L-CP936! NETLIST FILE FROM PADS LOGIC V2005.0" ||
        lines[1] != "*REMARK* " + kPath || !lines[2].empty() || lines[3] != kPartTitle) {
        return "bad header";
    }
    bool inParts = true, ended = false, previousEmpty = false;
    auto openNodeLine = [&] {
        return !records.empty() && !records.back().isPart && records.back().nodes.size() % 5 != 0;
    };
    for (std::size_t i = 4; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string where = ", line " + std::to_string(i + 1);
        if (ended) return "text after the end marker" + where;
        if (line.find('\n') != std::string::npos) return "bare LF" + where;
        if (line.empty()) {
            if (previousEmpty || openNodeLine()) return "empty line" + where;
            previousEmpty = true;
            continue;
        }
        const bool title = line == kPartTitle || line == kEndMarker || line.rfind(kSignalTitle, 0) == 0;
        // One line end opens a title: it closes an open node line, or else makes an empty line.
        if (title && previousEmpty == openNodeLine()) return "title not opened by one line end" + where;
        if (!title && previousEmpty) return "empty line before a record" + where;
        previousEmpty = false;
        if (line == kEndMarker) {
            ended = true;
        } else if (line == kPartTitle) {
            inParts = true;
        } else if (title) {
            Record net;
            net.name = line.substr(kSignalTitle.size());
            records.push_back(net);
            inParts = false;
        } else if (inParts) {
            std::size_t tab = line.find('\t');
            if (tab == std::string::npos) return "part line without TAB" + where;
            Record part;
            part.isPart = true;
            part.designator = line.substr(0, tab);
            std::string rest = line.substr(tab + 1);
            std::size_t at = rest.rfind('@');
            part.comment = at == std::string::npos ? rest : rest.substr(0, at);
            part.footprint = at == std::string::npos ? "" : rest.substr(at + 1);
            records.push_back(part);
        } else {
            if (openNodeLine()) return "node line after a short one" + where;
            if (line.back() != ' ') return "node line without its trailing space" + where;
            std::size_t count = 0;
            for (std::size_t from = 0; from < line.size(); ++count) {
                std::size_t space = line.find(' ', from);
                if (space == from) return "empty node" + where;
                records.back().nodes.push_back(line.substr(from, space - from));
                from = space + 1;
            }
            if (count > 5) return "more than five nodes on a line" + where;
        }
    }
    if (previousEmpty) return "empty line at the end";
    if (complete && !ended) return "no end marker";
    if (!complete && ended) return "end marker after a malformed block";
    return "";
}

struct Run {
    tresk::ConversionResult result;
    tresk::ConversionTotals totals;
    tresk::PadsReaderLimits limits;
    std::string output;
};

Run convert(std::string_view input, std::size_t blockSize) {
    Run run;
    tresk::MemorySource source(input);
    tresk::LineReader lines(source, blockSize);
    tresk::StringSink sink;
    tresk::AsciiNetlistWriter writer(sink, 64);
    writer.writeHeader(kPath);
    run.result = tresk::NetlistReader(lines, writer, run.totals, run.limits).convert();
    if (run.result.outcome == ConversionOutcome::Converted) writer.writeEnd();
    writer.flush();
    run.output = sink.bytes;
    return run;
}

// Every LF that has no CR before it gets one.
std::string withCrLf(std::string_view input) {
    std::string result;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '\n' && (i == 0 || input[i - 1] != '\r')) result += '\r';
        result += input[i];
    }
    return result;
}

}  // namespace

std::string checkConversion(std::string_view input) {
    const Expected expected = model(input);
    // One block holds a whole fuzz input; the odd sizes below cut lines everywhere.
    const Run run = convert(input, 4096);

    if (run.result.outcome != expected.outcome) return "outcome differs from the model";
    if (run.result.report != expected.report) return "report differs from the model";
    if (run.totals.components != expected.components || run.totals.nets != expected.nets ||
        run.totals.nodes != expected.nodes) {
        return "totals differ from the model";
    }

    const Run small = convert(input, 1 + input.size() % 7);
    if (small.output != run.output || small.result.report != run.result.report) return "result depends on block size";

    const std::string crlf = withCrLf(input);
    const Run crlfRun = convert(crlf, 1 + crlf.size() % 5);
    if (crlfRun.output != run.output || crlfRun.result.outcome != run.result.outcome ||
        crlfRun.result.report != run.result.report) {
        return "CR LF input converts differently";
    }

    for (const Record& record : expected.records) {
        if (!representable(record)) return "";
    }
    std::vector<Record> records;
    std::string layout = readPads(run.output, expected.outcome == ConversionOutcome::Converted, records);
    if (!layout.empty()) return "output layout: " + layout;
    if (records != expected.records) return "output read back differs from the model's records";
    return "";
}

}  // namespace tresk_check

// Model of the Protel block rules, PADS read-back, and the conversion checks.
#include "conversion_check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "app/console_channel.h"
#include "app/driver.h"
#include "app/warnings.h"
#include "netlist/read/block_core.h"
#include "netlist/read/netlist_reader.h"
#include "netlist/read/utf16_source.h"
#include "tests/scratch_file.h"

namespace tresk_check {

namespace {

using tresk::ConversionOutcome;

// One part or one signal, in output order.
struct Record {
    bool isPart = false;
    std::string designator, footprint, comment;  // a part
    std::string name;                            // a signal
    std::vector<std::string> nodes;              // a signal's nodes, designator "." pin
    // Where the model found it: the input lines of the designator and comment, or of the net
    // name, and each node's line with its text as read.
    long long designatorLine = 0, commentLine = 0, nameLine = 0, footprintLine = 0;
    std::vector<long long> nodeLines;
    std::vector<std::string> nodesAsRead;
    std::vector<std::string> nodeLinesAsRead;  // what a warning shows of each node: its line
};

// What the model expects of one kind of warning.
struct Warning {
    long long count = 0, firstLine = 0;
    std::string firstText;
};

struct Expected {
    ConversionOutcome outcome = ConversionOutcome::Converted;
    std::vector<std::string> report;
    long long reportLine = 0;     // the "[" or "(" line of a malformed block
    std::vector<Record> records;  // everything written, the cut-short net included
    long long components = 0, nets = 0, nodes = 0;
    Warning warnings[tresk::kMisreadKinds];
    long long nameLimitLine = 0;  // where the names to compare passed the limit, or 0
    tresk::InputLosses losses;
    tresk::NoBlockCause noBlock = tresk::NoBlockCause::None;
    long long linesRead = 0;  // for an input without a block
};

// The whole input as lines: Ctrl-Z ends it, LF ends a line, a CR just before LF belongs
// to the line end, a NUL ends a line's text (`cutByNul` tells which lines it cut).
std::vector<std::string> splitLines(std::string_view input, std::vector<bool>& cutByNul) {
    input = input.substr(0, input.find('\x1a'));
    if (input.rfind("\xef\xbb\xbf", 0) == 0) input.remove_prefix(3);  // a byte-order mark
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t lf = input.find('\n', start);
        std::string_view line = input.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        cutByNul.push_back(line.find('\0') != std::string_view::npos);
        lines.emplace_back(line.substr(0, line.find('\0')));
        start = lf == std::string_view::npos ? input.size() : lf + 1;
    }
    return lines;
}

// What an input without a block is said to be: the first that fits of an empty input, a PADS
// netlist, NUL bytes, and a CR that ends the first line on its own; told from the start of the
// input as far as the reader keeps it (4 KiB, before a Ctrl-Z, after a byte-order mark).
void modelNoBlock(Expected& expected, std::string_view input, const std::vector<std::string>& lines,
                  const std::vector<bool>& cutByNul) {
    using tresk::NoBlockCause;
    std::string_view start = input.substr(0, 4096);
    start = start.substr(0, start.find('\x1a'));
    if (start.rfind("\xef\xbb\xbf", 0) == 0) start.remove_prefix(3);
    const std::string_view firstLine = start.substr(0, start.find('\n'));
    bool crAlone = false;
    for (std::size_t i = 0; i + 1 < firstLine.size(); ++i) crAlone = crAlone || firstLine[i] == '\r';
    expected.linesRead = static_cast<long long>(lines.size());
    if (lines.empty() && expected.losses.ctrlZLine == 0) {
        expected.noBlock = NoBlockCause::EmptyFile;
    } else if (start.rfind("!PADS", 0) == 0 || start.rfind("*PADS", 0) == 0) {
        expected.noBlock = NoBlockCause::PadsNetlist;
    } else if (std::find(cutByNul.begin(), cutByNul.end(), true) != cutByNul.end()) {
        expected.noBlock = NoBlockCause::NulBytes;
    } else if (crAlone) {
        expected.noBlock = NoBlockCause::CrLineEnds;
    } else {
        expected.noBlock = NoBlockCause::NoOpener;
    }
}

// Where the reading stopped: after `read` lines, and whether it went on to the end of input.
void modelLosses(Expected& expected, std::string_view input, const std::vector<std::string>& lines,
                 const std::vector<bool>& cutByNul, std::size_t read, bool reachedEnd, bool blockBegun) {
    tresk::InputLosses& losses = expected.losses;
    for (std::size_t i = 0; i < read && i < lines.size(); ++i) {
        if (cutByNul[i]) tresk::tallyRecord(losses.nulLines, lines[i], static_cast<long long>(i) + 1);
    }
    const std::size_t ctrlZ = input.find('\x1a');
    // A stop at the line the Ctrl-Z cuts short has read up to the Ctrl-Z too.
    const bool cutLineRead = ctrlZ != std::string_view::npos && ctrlZ > 0 && input[ctrlZ - 1] != '\n' &&
                             read >= lines.size();
    if ((reachedEnd || cutLineRead) && ctrlZ != std::string_view::npos && ctrlZ + 1 < input.size()) {
        const std::string_view before = input.substr(0, ctrlZ);
        losses.ctrlZLine = 1 + static_cast<long long>(std::count(before.begin(), before.end(), '\n'));
    }
    if (!blockBegun) modelNoBlock(expected, input, lines, cutByNul);
}

bool beginsWith(const std::string& line, char c) { return !line.empty() && line[0] == c; }

// The Protel II layout: blocks from a line that begins with "[" or "(" to one that begins with
// "]" or ")"; keyword and value lines in pairs in a component, DESIGNATOR, FOOTPRINT and
// PARTTYPE the first of each; a node is the first word of its line; "{" blocks passed over.
Expected modelProtel2(std::string_view input, const std::vector<std::string>& lines,
                      const std::vector<bool>& cutByNul) {
    Expected expected;
    bool blockBegun = false;
    std::size_t i = 0;
    auto stop = [&](ConversionOutcome outcome, std::vector<std::string> report, long long open, bool reachedEnd) {
        expected.outcome = outcome;
        expected.report = std::move(report);
        expected.reportLine = open;
        modelLosses(expected, input, lines, cutByNul, i, reachedEnd, true);
        return expected;
    };
    while (i < lines.size()) {
        const std::string& line = lines[i++];
        const long long open = static_cast<long long>(i);
        if (beginsWith(line, '[')) {
            blockBegun = true;
            std::string fields[3];
            bool found[3] = {false, false, false};
            long long fieldLines[3] = {open, open, open};
            for (;;) {
                if (i >= lines.size()) {
                    return stop(ConversionOutcome::MalformedComponent, {fields[0], fields[1], fields[2], ""}, open,
                                true);
                }
                const std::string& keyword = lines[i++];
                if (beginsWith(keyword, ']')) break;
                if (beginsWith(keyword, '[') || beginsWith(keyword, '(')) {
                    return stop(ConversionOutcome::MalformedComponent, {fields[0], fields[1], fields[2], keyword}, open,
                                false);
                }
                std::string trimmed = keyword;
                while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
                const int field = trimmed == "DESIGNATOR"  ? 0
                                  : trimmed == "FOOTPRINT" ? 1
                                  : trimmed == "PARTTYPE"  ? 2
                                                           : -1;
                if (i >= lines.size()) {
                    return stop(ConversionOutcome::MalformedComponent, {fields[0], fields[1], fields[2], ""}, open,
                                true);
                }
                const std::string& value = lines[i++];
                if (beginsWith(value, ']')) break;
                if (field >= 0 && !found[field]) {
                    fields[field] = value;
                    found[field] = true;
                    fieldLines[field] = static_cast<long long>(i);
                }
            }
            Record part;
            part.isPart = true;
            part.designator = fields[0];
            part.footprint = fields[1];
            part.comment = fields[2];
            part.designatorLine = fieldLines[0];
            part.commentLine = fieldLines[2];
            part.footprintLine = fieldLines[1];
            expected.records.push_back(part);
            ++expected.components;
        } else if (beginsWith(line, '(')) {
            blockBegun = true;
            if (i >= lines.size()) return stop(ConversionOutcome::MalformedNet, {"", ""}, open, true);
            Record net;
            net.nameLine = static_cast<long long>(i) + 1;
            net.name = lines[i++];
            ++expected.nets;
            for (;;) {
                if (i >= lines.size()) {
                    expected.records.push_back(net);
                    return stop(ConversionOutcome::MalformedNet, {net.name, ""}, open, true);
                }
                const std::string& nodeLine = lines[i++];
                if (beginsWith(nodeLine, ')')) break;
                const std::size_t start = std::min(nodeLine.find_first_not_of(" \t"), nodeLine.size());
                const std::size_t end = std::min(nodeLine.find_first_of(" \t", start), nodeLine.size());
                std::string node = nodeLine.substr(start, end - start);
                if (node.find('-') == std::string::npos) {
                    expected.records.push_back(net);
                    return stop(ConversionOutcome::MalformedNet, {net.name, nodeLine}, open, false);
                }
                net.nodesAsRead.push_back(node);
                net.nodeLinesAsRead.push_back(nodeLine);
                net.nodeLines.push_back(static_cast<long long>(i));
                node[node.find('-')] = '.';
                net.nodes.push_back(node);
                ++expected.nodes;
            }
            expected.records.push_back(net);
        } else if (beginsWith(line, '{')) {
            while (i < lines.size() && !beginsWith(lines[i++], '}')) {
            }
        }
    }
    modelLosses(expected, input, lines, cutByNul, lines.size(), true, blockBegun);
    return expected;
}

Expected model(std::string_view input) {
    std::vector<bool> cutByNul;
    const std::vector<std::string> lines = splitLines(input, cutByNul);
    if (!lines.empty() && lines[0].rfind("PROTEL NETLIST 2.0", 0) == 0) return modelProtel2(input, lines, cutByNul);
    auto lineAt = [&](std::size_t i) { return i < lines.size() ? lines[i] : std::string(); };
    Expected expected;
    bool blockBegun = false;
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::string& line = lines[i++];
        if (line == "[") {
            blockBegun = true;
            const long long openLine = static_cast<long long>(i);
            Record part;
            part.isPart = true;
            part.designator = lineAt(i);
            part.footprint = lineAt(i + 1);
            part.comment = lineAt(i + 2);
            part.designatorLine = static_cast<long long>(i) + 1;
            part.commentLine = static_cast<long long>(i) + 3;
            part.footprintLine = static_cast<long long>(i) + 2;
            std::string closing = lineAt(i + 6);
            i += 7;
            if (closing.empty() || closing[0] != ']') {
                expected.outcome = ConversionOutcome::MalformedComponent;
                expected.report = {part.designator, part.footprint, part.comment, closing};
                expected.reportLine = openLine;
                modelLosses(expected, input, lines, cutByNul, i, i > lines.size(), true);
                return expected;
            }
            expected.records.push_back(part);
            ++expected.components;
        } else if (line == "(") {
            blockBegun = true;
            expected.reportLine = static_cast<long long>(i);
            if (i >= lines.size()) {
                expected.outcome = ConversionOutcome::MalformedNet;
                expected.report = {"", ""};
                modelLosses(expected, input, lines, cutByNul, i, true, true);
                return expected;
            }
            Record net;
            net.nameLine = static_cast<long long>(i) + 1;
            net.name = lines[i++];
            ++expected.nets;
            for (;;) {
                if (i >= lines.size() || lines[i].find('-') == std::string::npos || lines[i][0] == ')') {
                    if (i < lines.size() && !lines[i].empty() && lines[i][0] == ')') break;
                    expected.outcome = ConversionOutcome::MalformedNet;
                    expected.report = {net.name, lineAt(i)};
                    expected.records.push_back(net);
                    modelLosses(expected, input, lines, cutByNul, i + 1, i >= lines.size(), true);
                    return expected;
                }
                net.nodesAsRead.push_back(lines[i]);
                net.nodeLinesAsRead.push_back(lines[i]);
                net.nodeLines.push_back(static_cast<long long>(i) + 1);
                std::string node = lines[i++];
                node[node.find('-')] = '.';
                net.nodes.push_back(node);
                ++expected.nodes;
            }
            ++i;
            expected.records.push_back(net);
        } else if (!line.empty() && (line[0] == '[' || line[0] == '(')) {
            tresk::tallyRecord(expected.losses.openerLines, line, static_cast<long long>(i));
        }
    }
    modelLosses(expected, input, lines, cutByNul, lines.size(), true, blockBegun);
    expected.reportLine = 0;
    return expected;
}

bool holdsSeparator(const std::string& text) { return text.find_first_of(" \t") != std::string::npos; }

void expectWarning(Warning& warning, long long line, const std::string& text) {
    if (warning.count++ == 0) {
        warning.firstLine = line;
        warning.firstText = text;
    }
}

void expectWarning(Expected& expected, tresk::Misread kind, long long line, const std::string& text) {
    expectWarning(expected.warnings[static_cast<int>(kind)], line, text);
}

bool beyondAscii(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// What a PADS reader, splitting at spaces and TABs and taking the first "@" of a part line
// as the footprint's start, would read differently, record by record.
void modelWarnings(Expected& expected) {
    using tresk::Misread;
    for (const Record& record : expected.records) {
        if (record.isPart) {
            if (record.designator.empty()) {
                expectWarning(expected, Misread::EmptyDesignator, record.designatorLine, record.designator);
            } else if (holdsSeparator(record.designator)) {
                expectWarning(expected, Misread::SpaceInDesignator, record.designatorLine, record.designator);
            }
            if (record.comment.find('@') != std::string::npos) {
                expectWarning(expected, Misread::AtInComment, record.commentLine, record.comment);
            }
            if (!record.designator.empty() && record.designator[0] == '*') {
                expectWarning(expected, Misread::StarInDesignator, record.designatorLine, record.designator);
            }
            if (record.designator.find('@') != std::string::npos) {
                expectWarning(expected, Misread::AtInDesignator, record.designatorLine, record.designator);
            }
            if (record.designator.find('-') != std::string::npos) {
                expectWarning(expected, Misread::DashInDesignator, record.designatorLine, record.designator);
            }
            // Designator, footprint and comment, each a record of its own.
            const std::pair<const std::string*, long long> fields[] = {{&record.designator, record.designatorLine},
                                                                       {&record.footprint, record.footprintLine},
                                                                       {&record.comment, record.commentLine}};
            for (auto [text, line] : fields) {
                if (beyondAscii(*text)) expectWarning(expected, Misread::BeyondAscii, line, *text);
            }
            continue;
        }
        if (record.name.empty()) {
            expectWarning(expected, Misread::EmptyNetName, record.nameLine, record.name);
        } else if (holdsSeparator(record.name)) {
            expectWarning(expected, Misread::SpaceInNetName, record.nameLine, record.name);
        }
        if (beyondAscii(record.name)) expectWarning(expected, Misread::BeyondAscii, record.nameLine, record.name);
        for (std::size_t i = 0; i < record.nodesAsRead.size(); ++i) {
            const std::string& node = record.nodesAsRead[i];
            const std::string& shown = record.nodeLinesAsRead[i];
            const std::size_t dash = node.find('-');
            if (holdsSeparator(node)) {
                expectWarning(expected, Misread::SpaceInNode, record.nodeLines[i], shown);
            } else if (dash == 0 || dash + 1 == node.size()) {
                expectWarning(expected, Misread::NodeWithoutDesignatorOrPin, record.nodeLines[i], shown);
            }
            if (node[0] == '*') expectWarning(expected, Misread::StarInNode, record.nodeLines[i], shown);
            if (node.find('.') != std::string::npos) {
                expectWarning(expected, Misread::DotInNode, record.nodeLines[i], shown);
            }
            if (beyondAscii(node)) expectWarning(expected, Misread::BeyondAscii, record.nodeLines[i], shown);
        }
    }
}

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// What PADS joins or cannot find across records, comparing names in upper case: parts with
// the designator of an earlier one, nets whose name an earlier one has in another case, nodes
// that name no part, and pins in two nets. Part lines with an empty or split designator and
// nodes with a space or no designator or pin take no part. At most `nameLimit` names are
// compared, the designators of nodes that came before their part among them (each designator
// once); the record that would bring one more ends the comparison.
void modelClashes(Expected& expected, std::size_t nameLimit) {
    using tresk::Misread;
    std::set<std::string> parts;
    std::map<std::string, std::string> firstNetName;  // upper name -> the first name as written
    std::map<std::string, std::string> netOfPin;      // upper node -> upper name of its first net
    std::set<std::string> waiting;                    // node designators before their part
    auto roomFor = [&](bool isNew, long long line) {
        if (!isNew || parts.size() + firstNetName.size() + netOfPin.size() + waiting.size() < nameLimit) return true;
        expected.nameLimitLine = line;
        return false;
    };
    struct Node {
        std::string text, designator;
        long long line;
    };
    std::vector<Node> nodes;
    Warning clashes[4];  // repeated designator, net name case, undeclared, pin in another net
    for (const Record& record : expected.records) {
        if (record.isPart) {
            if (record.designator.empty() || holdsSeparator(record.designator)) continue;
            const std::string name = upper(record.designator);
            const bool repeated = parts.count(name) != 0;
            // A designator that nodes named before is no new name.
            if (!roomFor(!repeated && waiting.count(name) == 0, record.designatorLine)) break;
            if (repeated) expectWarning(clashes[0], record.designatorLine, record.designator);
            parts.insert(name);
            waiting.erase(name);
            continue;
        }
        const std::string net = upper(record.name);
        auto first = firstNetName.find(net);
        if (!roomFor(first == firstNetName.end(), record.nameLine)) break;
        if (first == firstNetName.end()) {
            firstNetName[net] = record.name;
        } else if (first->second != record.name) {
            expectWarning(clashes[1], record.nameLine, record.name);
        }
        bool full = false;
        for (std::size_t i = 0; i < record.nodesAsRead.size() && !full; ++i) {
            const std::string& node = record.nodesAsRead[i];
            const std::size_t dash = node.find('-');
            if (holdsSeparator(node) || dash == 0 || dash + 1 == node.size()) continue;
            const std::string pin = upper(node);
            auto known = netOfPin.find(pin);
            if (!roomFor(known == netOfPin.end(), record.nodeLines[i])) {
                full = true;
                break;
            }
            if (known == netOfPin.end()) {
                netOfPin[pin] = net;
            } else if (known->second != net) {
                expectWarning(clashes[3], record.nodeLines[i], record.nodeLinesAsRead[i]);
            }
            const std::string designator = upper(node.substr(0, dash));
            const bool waits = parts.count(designator) == 0 && waiting.count(designator) == 0;
            if (!roomFor(waits, record.nodeLines[i])) {
                full = true;
                break;
            }
            if (waits) waiting.insert(designator);
            nodes.push_back({record.nodeLinesAsRead[i], designator, record.nodeLines[i]});
        }
        if (full) break;
    }
    if (expected.nameLimitLine != 0) return;
    for (const Node& node : nodes) {
        if (parts.count(node.designator) == 0) expectWarning(clashes[2], node.line, node.text);
    }
    const Misread kinds[4] = {Misread::RepeatedDesignator, Misread::NetNameInOtherCase, Misread::UndeclaredPart,
                              Misread::PinInOtherNet};
    for (int k = 0; k < 4; ++k) expected.warnings[static_cast<int>(kinds[k])] = clashes[k];
}

bool partWarned(const Record& part) {
    return part.designator.empty() || holdsSeparator(part.designator) || part.comment.find('@') != std::string::npos;
}

bool netNameWarned(const Record& net) { return net.name.empty() || holdsSeparator(net.name); }

const std::string kPath = "fuzz.net";
const std::string kLineEnd = "\r\n";
const std::string kPartTitle = "*PART*       ITEMS";
const std::string kNetTitle = "*NET*";
const std::string kSignalTitle = "*SIGNAL* ";
const std::string kEndMarker = "*END*     OF ASCII OUTPUT FILE";

// The PADS netlist the model's records make: every line ends in CR LF, a part after a signal
// opens a new part section and the first signal after parts a net section, nodes go five to
// a line with a space after each, one line end opens every title, and only a full conversion
// gets the end marker.
std::string render(const Expected& expected) {
    std::string out = "!PADS-POWERPCB-V2005.0-MILS-250L-CP936! NETLIST FILE FROM PADS LOGIC V2005.0" + kLineEnd +
                      "*REMARK* " + kPath + kLineEnd + kLineEnd + kPartTitle + kLineEnd;
    bool inParts = true;
    for (const Record& record : expected.records) {
        if (record.isPart) {
            if (!inParts) out += kLineEnd + kPartTitle + kLineEnd;
            inParts = true;
            out += record.designator + "\t" + record.comment;
            if (!record.footprint.empty()) out += "@" + record.footprint;
            out += kLineEnd;
            continue;
        }
        out += kLineEnd;
        if (inParts) out += kNetTitle + kLineEnd;
        inParts = false;
        out += kSignalTitle + record.name + kLineEnd;
        for (std::size_t i = 0; i < record.nodes.size(); ++i) {
            out += record.nodes[i] + " ";
            if (i % 5 == 4) out += kLineEnd;
        }
    }
    if (expected.outcome == ConversionOutcome::Converted) out += kLineEnd + kEndMarker + kLineEnd;
    return out;
}

// The words of `text` as a PADS reader sees them: split at spaces and TABs.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = text.find_first_not_of(" \t");
    while (start != std::string::npos) {
        std::size_t end = text.find_first_of(" \t", start);
        result.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? end : text.find_first_not_of(" \t", end);
    }
    return result;
}

// Reads a PADS netlist as a PADS tool would: a part line is a designator up to the first
// space or TAB, then the comment up to the first "@" and the footprint after it; a signal
// is its title's name and the words of its node lines. Signal titles count only in a net
// section, after a "*NET*" line.
std::vector<Record> readPads(const std::string& output) {
    std::vector<Record> records;
    bool inParts = false;
    bool inNets = false;
    for (std::size_t start = 0, end; start < output.size(); start = end + kLineEnd.size()) {
        end = output.find(kLineEnd, start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line == kPartTitle) {
            inParts = true;
            inNets = false;
        } else if (line == kNetTitle) {
            inParts = false;
            inNets = true;
        } else if (line == kEndMarker) {
            break;
        } else if (inNets && line.rfind(kSignalTitle, 0) == 0) {
            Record net;
            net.name = line.substr(kSignalTitle.size());
            records.push_back(net);
            inParts = false;
        } else if (line.empty() || (!inParts && (records.empty() || records.back().isPart))) {
            continue;  // the empty lines, the header before the part section, and a net
                       // section's lines before its first signal
        } else if (inParts) {
            Record part;
            part.isPart = true;
            std::size_t separator = line.find_first_of(" \t");
            part.designator = line.substr(0, separator);
            std::string rest = separator == std::string::npos ? "" : line.substr(separator + 1);
            std::size_t at = rest.find('@');
            part.comment = rest.substr(0, at);
            part.footprint = at == std::string::npos ? "" : rest.substr(at + 1);
            records.push_back(part);
        } else {
            for (std::string& word : words(line)) records.back().nodes.push_back(word);
        }
    }
    return records;
}

// Every record without a warning reads back exactly as the model found it; the nodes of a
// signal read back as the words of its nodes, so one with a space becomes several.
std::string checkReadBack(const Expected& expected, const std::string& output) {
    for (const Record& record : expected.records) {
        // A line that opens like a signal title is read as one, and nothing after it lines up.
        if (record.designator.rfind(kSignalTitle, 0) == 0) return "";
        for (const std::string& node : record.nodes) {
            if (node.rfind(kSignalTitle, 0) == 0) return "";
        }
    }
    const std::vector<Record> records = readPads(output);
    if (records.size() != expected.records.size()) return "read back: another number of records";
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& want = expected.records[i];
        const Record& got = records[i];
        const std::string where = ", record " + std::to_string(i + 1);
        if (got.isPart != want.isPart) return "read back: a part for a signal or the reverse" + where;
        if (want.isPart) {
            if (!partWarned(want) &&
                (got.designator != want.designator || got.comment != want.comment || got.footprint != want.footprint)) {
                return "read back: part without warning differs" + where;
            }
            continue;
        }
        if (!netNameWarned(want) && got.name != want.name) return "read back: net name without warning differs" + where;
        std::vector<std::string> nodeWords;
        for (const std::string& node : want.nodes) {
            for (std::string& word : words(node)) nodeWords.push_back(word);
        }
        if (got.nodes != nodeWords) return "read back: nodes differ" + where;
    }
    return "";
}

// The size of the UTF-8 character at `text[at]`, from its code point: 0 where the bytes there
// make none (a byte that leads none, a continuation byte missing, a longer form than its code
// point needs, a surrogate, a code point above U+10FFFF).
std::size_t characterAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t size = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xe  ? 3
                             : (lead >> 3) == 0x1e ? 4
                                                   : 0;
    if (size == 0 || at + size > text.size()) return 0;
    unsigned code = size == 1 ? lead : lead & (0xffu >> (size + 1));
    for (std::size_t k = 1; k < size; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next >> 6) != 0x2) return 0;
        code = code << 6 | (next & 0x3fu);
    }
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[size] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return 0;
    return size;
}

// The part of a record's text that a warning shows: 60 bytes, or, where a character runs
// across the 60th byte, the bytes before it.
std::string shownPart(const std::string& text) {
    if (text.size() <= 60) return text;
    for (std::size_t at = 0; at < 60;) {
        const std::size_t size = characterAt(text, at);
        if (at + size > 60) return text.substr(0, at);
        at += size == 0 ? 1 : size;
    }
    return text.substr(0, 60);
}

}  // namespace

bool isConsoleText(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t size = characterAt(text, at);
        if (size == 0) return false;
        const auto lead = static_cast<unsigned char>(text[at]);
        if ((lead < 0x20 && lead != '\t' && lead != '\r' && lead != '\n') || lead == 0x7f) return false;
        if (lead == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0) return false;
        at += size;
    }
    return true;
}

namespace {

// A console channel over a temporary file, read back whole by `text`.
class ConsoleText {
public:
    ConsoleText() : file_(tresk::scratchFile()), console(file_) {}
    ~ConsoleText() {
        if (file_) std::fclose(file_);
    }
    ConsoleText(const ConsoleText&) = delete;
    ConsoleText& operator=(const ConsoleText&) = delete;
    bool open() const { return file_ != nullptr; }
    std::string text() {
        console.flush();
        std::rewind(file_);
        std::string bytes;
        char block[4096];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, file_)) > 0;) bytes.append(block, n);
        return bytes;
    }

private:
    std::FILE* file_;

public:
    tresk::ConsoleChannel console;
};

// The name of the input for the console: its first line, up to 40 bytes, so that names hold
// every byte too.
std::string consolePath(std::string_view input) {
    const std::string_view line =
        input.substr(0, std::min(input.find_first_of(std::string_view("\n\0", 2)), input.size()));
    return std::string(line.substr(0, 40));
}

// When a run warns of nothing at all, the board arrives whole: read back as PADS reads it,
// names in upper case, every part is there once, every node names a part, and every pin is
// in one net.
std::string checkWholeBoard(const Expected& expected, const std::string& output) {
    for (const Warning& warning : expected.warnings) {
        if (warning.count != 0) return "";
    }
    const tresk::InputLosses& losses = expected.losses;
    if (expected.nameLimitLine != 0 || losses.nulLines.count != 0 || losses.ctrlZLine != 0 ||
        losses.openerLines.count != 0 || expected.noBlock != tresk::NoBlockCause::None ||
        expected.outcome != ConversionOutcome::Converted) {
        return "";
    }
    std::set<std::string> parts;
    std::map<std::string, std::string> netOfPin;
    const std::vector<Record> records = readPads(output);
    for (const Record& record : records) {
        if (record.isPart && !parts.insert(upper(record.designator)).second) return "whole board: a part twice";
    }
    for (const Record& record : records) {
        if (record.isPart) continue;
        for (const std::string& node : record.nodes) {
            const std::string pin = upper(node);
            if (parts.count(pin.substr(0, pin.find('.'))) == 0) return "whole board: a node names no part";
            auto first = netOfPin.emplace(pin, upper(record.name)).first;
            if (first->second != upper(record.name)) return "whole board: a pin in two nets";
        }
    }
    return "";
}

std::string checkWarnings(const Expected& expected, const tresk::PadsReaderLimits& limits) {
    if (limits.nameLimitLine() != expected.nameLimitLine) return "the line of the name limit differs from the model";
    for (int kind = 0; kind < tresk::kMisreadKinds; ++kind) {
        const Warning& want = expected.warnings[kind];
        const tresk::MisreadTally& got = limits.tally(static_cast<tresk::Misread>(kind));
        const std::string what = " of warning kind " + std::to_string(kind);
        if (got.count != want.count) return "count" + what + " differs from the model";
        if (want.count == 0) continue;
        if (got.firstLine != want.firstLine) return "line" + what + " differs from the model";
        if (got.firstText != shownPart(want.firstText) || got.textCut != (want.firstText.size() > 60)) {
            return "text" + what + " differs from the model";
        }
    }
    return "";
}

bool sameTally(const tresk::MisreadTally& a, const tresk::MisreadTally& b) {
    return a.count == b.count && a.firstLine == b.firstLine && a.firstText == b.firstText && a.textCut == b.textCut;
}

bool sameLosses(const tresk::InputLosses& a, const tresk::InputLosses& b) {
    return sameTally(a.nulLines, b.nulLines) && a.ctrlZLine == b.ctrlZLine && sameTally(a.undecodable, b.undecodable) &&
           sameTally(a.openerLines, b.openerLines);
}

struct Run {
    explicit Run(std::size_t nameLimit) : limits(nameLimit) {}
    tresk::ConversionResult result;
    tresk::ConversionTotals totals;
    tresk::PadsReaderLimits limits;
    std::string output;
};

// Few enough names that fuzz inputs reach the limit too.
constexpr std::size_t kSmallNameLimit = 5;

using Pace = tresk::NetlistReader::Pace;

// Collects what it is given, and refuses every write from the one numbered `refusedFrom` (from
// 0) on; none when it is negative.
class RefusingSink : public tresk::StringSink {
public:
    explicit RefusingSink(int refusedFrom) : left_(refusedFrom) {}
    bool write(const char* data, std::size_t size) override {
        if (left_ >= 0 && left_-- == 0) refusing_ = true;
        return !refusing_ && tresk::StringSink::write(data, size);
    }

private:
    int left_;
    bool refusing_ = false;
};

// A small output buffer makes the writer's stretches short, so that they end everywhere.
Run convert(std::string_view input, std::size_t blockSize, Pace pace = Pace::Blocks, std::size_t outputBuffer = 64,
            const tresk::Core* core = nullptr, std::size_t nameLimit = tresk::NameClashes::kDefaultNameLimit,
            int refusedFrom = -1) {
    Run run(nameLimit);
    tresk::MemorySource source(input);
    tresk::LineReader lines(source, blockSize);
    RefusingSink sink(refusedFrom);
    tresk::AsciiNetlistWriter writer(sink, outputBuffer);
    writer.writeHeader(kPath);
    run.result = tresk::NetlistReader(lines, writer, run.totals, run.limits, pace, core).convert();
    if (run.result.outcome == ConversionOutcome::Converted) writer.writeEnd();
    writer.flush();
    run.output = sink.bytes;
    return run;
}

// The conversion of `input` as the program reads it, through the UTF-16 decoder, at one block size.
Run convertUtf16(std::string_view input, std::size_t blockSize) {
    Run run(tresk::NameClashes::kDefaultNameLimit);
    tresk::MemorySource source(input);
    tresk::Utf16Decoder text(source, blockSize);
    tresk::LineReader lines(text, blockSize);
    tresk::StringSink sink;
    tresk::AsciiNetlistWriter writer(sink, 64);
    writer.writeHeader(kPath);
    run.result = tresk::NetlistReader(lines, writer, run.totals, run.limits).convert();
    if (run.result.outcome == ConversionOutcome::Converted) writer.writeEnd();
    writer.flush();
    run.output = sink.bytes;
    run.result.losses.undecodable.count = text.undecodable();
    run.result.losses.undecodable.firstLine = text.firstUndecodableLine();
    return run;
}

bool sameRun(const Run& first, const Run& second);

// Counts the records listed of each kind, and checks that the nodes of undeclared parts come
// after every other record, in input order.
class CountingList : public tresk::RecordList {
public:
    explicit CountingList(tresk::RecordList& lines) : lines_(lines) {}
    void listRecord(int kind, std::int64_t line, std::string_view shown, bool cut, std::size_t nameAt,
                    std::size_t nameSize) override {
        lines_.listRecord(kind, line, shown, cut, nameAt, nameSize);
        ++counts[kind];
        const bool last = kind == static_cast<int>(tresk::Misread::UndeclaredPart);
        if ((last && line < lastUndeclared) || (!last && lastUndeclared > 0)) inOrder = false;
        if (last) lastUndeclared = line;
    }
    std::map<int, long long> counts;
    std::int64_t lastUndeclared = 0;
    bool inOrder = true;

private:
    tresk::RecordList& lines_;
};

// The same conversion with every warned record listed: the list counts of each kind what the
// warnings count, in order, its lines are UTF-8 that steers no terminal, and the run is the
// same as without it.
std::string checkList(std::string_view input, const Run& unlisted, std::size_t nameLimit) {
    Run run(nameLimit);
    ConsoleText listText;
    if (!listText.open()) return "no temporary file for the list";
    tresk::WarnedRecordList listed(listText.console, consolePath(input));
    CountingList list(listed);
    tresk::MemorySource source(input);
    // The blocks of the run it is held against: what is counted of undecodable characters after
    // a malformed block depends on how far the reading went.
    tresk::Utf16Decoder text(source, 4096);
    text.listRecords(&list, static_cast<int>(tresk::WarningKind::Undecodable));
    tresk::LineReader lines(text, 4096);
    tresk::StringSink sink;
    tresk::AsciiNetlistWriter writer(sink, 64);
    writer.writeHeader(kPath);
    run.limits.listRecords(&list);
    tresk::NetlistReader reader(lines, writer, run.totals, run.limits);
    reader.listRecords(&list);
    run.result = reader.convert();
    run.limits.listEnd();
    if (run.result.outcome == ConversionOutcome::Converted) writer.writeEnd();
    writer.flush();
    run.output = sink.bytes;
    run.result.losses.undecodable.count = text.undecodable();
    run.result.losses.undecodable.firstLine = text.firstUndecodableLine();
    if (!sameRun(run, unlisted)) return "a listed run differs from the run without the list";
    const bool comparing = run.limits.comparingNames();
    for (int kind = 0; kind < tresk::kMisreadKinds; ++kind) {
        // Past the name limit the kinds across records are no longer told, but the records
        // found before it were listed as they came.
        if (kind >= tresk::kFirstClashKind && !comparing) continue;
        if (list.counts[kind] != run.limits.tally(static_cast<tresk::Misread>(kind)).count) {
            return "the list counts warning kind " + std::to_string(kind) + " differently";
        }
    }
    const tresk::InputLosses& losses = run.result.losses;
    using tresk::WarningKind;
    if (list.counts[static_cast<int>(WarningKind::NulLines)] != losses.nulLines.count ||
        list.counts[static_cast<int>(WarningKind::OpenerLines)] != losses.openerLines.count ||
        list.counts[static_cast<int>(WarningKind::CtrlZ)] != (losses.ctrlZLine > 0 ? 1 : 0)) {
        return "the list counts what the input loses differently";
    }
    // Undecodable characters are counted as far as they were read, which a malformed block may
    // cut short.
    if (run.result.outcome == ConversionOutcome::Converted &&
        list.counts[static_cast<int>(WarningKind::Undecodable)] != losses.undecodable.count) {
        return "the list counts undecodable characters differently";
    }
    if (!list.inOrder) return "the nodes of undeclared parts are not listed last, in input order";
    if (!isConsoleText(listText.text())) return "the list is not UTF-8 that steers no terminal";
    return "";
}

// True when two conversions gave the same bytes, outcome, report, totals and warnings.
bool sameRun(const Run& first, const Run& second) {
    if (first.limits.nameLimitLine() != second.limits.nameLimitLine()) return false;
    for (int kind = 0; kind < tresk::kMisreadKinds; ++kind) {
        const tresk::MisreadTally& a = first.limits.tally(static_cast<tresk::Misread>(kind));
        const tresk::MisreadTally& b = second.limits.tally(static_cast<tresk::Misread>(kind));
        if (a.count != b.count || a.firstLine != b.firstLine || a.firstText != b.firstText || a.textCut != b.textCut) {
            return false;
        }
    }
    return first.output == second.output && first.result.outcome == second.result.outcome &&
           sameLosses(first.result.losses, second.result.losses) && first.result.noBlock == second.result.noBlock &&
           first.result.linesRead == second.result.linesRead && first.result.report == second.result.report &&
           first.result.line == second.result.line && first.totals.components == second.totals.components &&
           first.totals.nets == second.totals.nets && first.totals.nodes == second.totals.nodes;
}

// The console of the run, every warning, the report and the totals, is UTF-8 that steers no
// terminal, whatever the input and its name hold.
std::string checkConsole(std::string_view input, const Run& run) {
    ConsoleText shown;
    if (!shown.open()) return "no temporary file for the console";
    tresk::RunFiles files;
    files.inputPath = consolePath(input);
    files.outputPath = tresk::deriveOutputName(files.inputPath);
    tresk::reportOutcome(shown.console, run.result, true, run.totals, run.limits, files);
    if (!isConsoleText(shown.text())) return "the console is not UTF-8 that steers no terminal";
    return "";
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

// The UTF-8 of a code point, into `text`.
void appendUtf8(std::string& text, unsigned code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xc0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xe0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3f));
        text += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        text += static_cast<char>(0xf0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3f));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3f));
        text += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// What the program reads of some bytes: whether it takes them for UTF-16, and if so their
// UTF-8, with U+FFFD for each surrogate without partner and an odd last byte, and those of
// them before a Ctrl-Z counted, the first with its line.
struct Decoding {
    bool decoded = false;
    std::string asRead;
    tresk::MisreadTally undecodable;
};

Decoding modelDecoding(std::string_view bytes) {
    Decoding decoding;
    auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    auto unitAt = [&](std::size_t i, bool bigEndian) {
        return bigEndian ? byte(i) << 8 | byte(i + 1) : byte(i + 1) << 8 | byte(i);
    };
    bool bigEndian = false;
    std::size_t start = 0;
    if (bytes.size() >= 2 && ((byte(0) == 0xff && byte(1) == 0xfe) || (byte(0) == 0xfe && byte(1) == 0xff))) {
        decoding.decoded = true;
        bigEndian = byte(0) == 0xfe;
        start = 2;
    }
    // Without a mark: a first line of code units from 1 to 0xFF, at least two with its LF,
    // ending within the first 4096 bytes, in one byte order.
    for (bool order : {false, true}) {
        for (std::size_t i = 0; !decoding.decoded && i + 1 < std::min<std::size_t>(bytes.size(), 4096); i += 2) {
            const unsigned unit = unitAt(i, order);
            if (unit == 0 || unit > 0xff) break;
            if (unit == '\n') {
                decoding.decoded = i > 0;
                bigEndian = order;
                break;
            }
        }
    }
    if (!decoding.decoded) return decoding;
    bool ctrlZ = false;
    long long line = 1;
    auto undecodable = [&] {
        decoding.asRead += "\xef\xbf\xbd";
        if (!ctrlZ) tresk::tallyRecord(decoding.undecodable, "", line);
    };
    std::size_t i = start;
    for (; i + 1 < bytes.size(); i += 2) {
        unsigned code = unitAt(i, bigEndian);
        const bool high = code >= 0xd800 && code < 0xdc00;
        if (high && i + 3 < bytes.size() && unitAt(i + 2, bigEndian) >= 0xdc00 && unitAt(i + 2, bigEndian) < 0xe000) {
            code = 0x10000 + ((code - 0xd800) << 10) + (unitAt(i + 2, bigEndian) - 0xdc00);
            i += 2;
        } else if (code >= 0xd800 && code < 0xe000) {
            undecodable();
            continue;
        }
        appendUtf8(decoding.asRead, code);
        if (code == '\x1a') ctrlZ = true;
        if (code == '\n') ++line;
    }
    if (i < bytes.size()) undecodable();
    return decoding;
}

// The input saved as UTF-16: each UTF-8 character of it as its code units, and each byte that
// begins no UTF-8 character as a surrogate without partner (a low one in little-endian, a high
// one in big-endian), which must read as U+FFFD; then, if asked, an odd last byte, the same.
struct Utf16Form {
    std::string bytes;
    std::string asRead;  // the UTF-8 the program must read
};

Utf16Form utf16Form(std::string_view input, bool bigEndian, bool mark, bool oddByte) {
    Utf16Form form;
    auto unit = [&](unsigned value) {
        const char high = static_cast<char>(value >> 8), low = static_cast<char>(value & 0xff);
        form.bytes += bigEndian ? high : low;
        form.bytes += bigEndian ? low : high;
    };
    if (mark) unit(0xfeff);
    for (std::size_t i = 0; i < input.size();) {
        const auto lead = static_cast<unsigned char>(input[i]);
        std::size_t size = lead < 0x80                   ? 1
                           : lead >= 0xc2 && lead < 0xe0 ? 2
                           : lead >= 0xe0 && lead < 0xf0 ? 3
                           : lead >= 0xf0 && lead < 0xf5 ? 4
                                                         : 0;
        unsigned code = size <= 1 ? lead : lead & (0x7fu >> size);
        for (std::size_t k = 1; k < size; ++k) {
            const auto next = i + k < input.size() ? static_cast<unsigned char>(input[i + k]) : 0;
            if ((next & 0xc0) != 0x80) size = 0;
            code = code << 6 | (next & 0x3fu);
        }
        const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (size != 0 && (code < least[size] || (code >= 0xd800 && code < 0xe000) || code > 0x10ffff)) size = 0;
        if (size == 0) {
            unit((bigEndian ? 0xd800u : 0xdc00u) + lead);
            form.asRead += "\xef\xbf\xbd";
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            unit(0xd800 + ((code - 0x10000) >> 10));
            unit(0xdc00 + ((code - 0x10000) & 0x3ff));
        } else {
            unit(code);
        }
        form.asRead.append(input.substr(i, size));
        i += size;
    }
    if (oddByte) {
        form.bytes += 'x';
        form.asRead += "\xef\xbf\xbd";
    }
    return form;
}

// The bytes as the program reads them, through the UTF-16 decoder: as the UTF-8 the model
// decodes from them, or, where it takes them for no UTF-16, as the bytes they are.
std::string checkDecoded(std::string_view bytes, const std::string& what) {
    const Decoding model = modelDecoding(bytes);
    for (std::size_t blockSize : {std::size_t{4096}, 1 + bytes.size() % 7}) {
        Run run = convertUtf16(bytes, blockSize);
        if (!model.decoded) {
            if (!sameRun(run, convert(bytes, blockSize))) return what + ", not decoded, is not read as its bytes";
            continue;
        }
        const tresk::MisreadTally got = run.result.losses.undecodable;
        const tresk::MisreadTally& want = model.undecodable;
        // A read that stops at a malformed block has decoded part of what follows.
        const bool whole = run.result.outcome == ConversionOutcome::Converted;
        if (whole ? got.count != want.count || got.firstLine != want.firstLine
                  : got.count > want.count || (got.count > 0 && got.firstLine != want.firstLine)) {
            return what + ": the undecodable characters differ from the model";
        }
        run.result.losses.undecodable = {};
        if (!sameRun(run, convert(model.asRead, blockSize))) return what + " converts otherwise than its UTF-8";
    }
    return "";
}

// The input as the program reads it, and saved as UTF-16 in each byte order, with and without
// the byte-order mark: each form with a mark, and each without one whose first line the rule
// takes, reads as the input's UTF-8.
std::string checkUtf16Forms(std::string_view input) {
    std::string problem = checkDecoded(input, "the input");
    for (bool bigEndian : {false, true}) {
        for (bool mark : {true, false}) {
            if (!problem.empty()) return problem;
            const Utf16Form form = utf16Form(input, bigEndian, mark, input.size() % 3 == 0);
            const std::string what =
                std::string(bigEndian ? "big-endian" : "little-endian") + (mark ? " UTF-16" : " UTF-16 without mark");
            // Without a mark, a first character U+FFFE reads as the mark of the other order.
            if (!mark && input.rfind("\xef\xbf\xbe", 0) == 0) continue;
            // And a first character U+FEFF is its own order's mark, which is dropped as the line
            // reader drops the UTF-8 one.
            std::string_view text = form.asRead;
            if (!mark && input.rfind("\xef\xbb\xbf", 0) == 0) text.remove_prefix(3);
            const Decoding model = modelDecoding(form.bytes);
            if ((mark || model.decoded) && (!model.decoded || model.asRead != text)) {
                return what + ": the model does not read back the text";
            }
            problem = checkDecoded(form.bytes, what);
        }
    }
    return problem;
}

}  // namespace

std::string checkConversion(std::string_view input) {
    Expected expected = model(input);
    modelWarnings(expected);
    modelClashes(expected, tresk::NameClashes::kDefaultNameLimit);
    // One block holds a whole fuzz input; the odd sizes below cut lines everywhere.
    const Run run = convert(input, 4096);

    if (run.result.outcome != expected.outcome) return "outcome differs from the model";
    if (run.result.report != expected.report) return "report differs from the model";
    if (expected.outcome != ConversionOutcome::Converted && run.result.line != expected.reportLine) {
        return "the malformed block's line differs from the model";
    }
    if (run.totals.components != expected.components || run.totals.nets != expected.nets ||
        run.totals.nodes != expected.nodes) {
        return "totals differ from the model";
    }
    if (run.output != render(expected)) return "output differs from the model's records";
    std::string warnings = checkWarnings(expected, run.limits);
    if (!warnings.empty()) return warnings;
    if (!sameLosses(run.result.losses, expected.losses)) return "input warnings differ from the model";
    if (run.result.noBlock != expected.noBlock || run.result.linesRead != expected.linesRead) {
        return "what an input without a block is differs from the model";
    }

    // Line numbers and texts must not depend on where blocks end or on the line ends.
    const Run small = convert(input, 1 + input.size() % 7);
    if (small.output != run.output || small.result.report != run.result.report) return "result depends on block size";
    if (!checkWarnings(expected, small.limits).empty() || !sameLosses(small.result.losses, expected.losses)) {
        return "warnings depend on block size";
    }
    const std::string crlf = withCrLf(input);
    const Run crlfRun = convert(crlf, 1 + crlf.size() % 5);
    if (crlfRun.output != run.output || crlfRun.result.outcome != run.result.outcome ||
        crlfRun.result.report != run.result.report || crlfRun.result.noBlock != run.result.noBlock) {
        return "CR LF input converts differently";
    }
    if (!checkWarnings(expected, crlfRun.limits).empty() || !sameLosses(crlfRun.result.losses, expected.losses)) {
        return "CR LF input warns differently";
    }

    // The conversion core against its twin, the reader that takes every line one by one: the
    // same in every respect, whatever the block size and the output buffer.
    const Run twin = convert(input, 4096, Pace::LineByLine);
    if (!sameRun(run, twin)) return "the core and the line-by-line reader differ";
    if (!sameRun(convert(input, 1, Pace::LineByLine), twin)) return "the line-by-line reader depends on block size";
    if (!sameRun(convert(input, 1), twin) || !sameRun(convert(input, 4096, Pace::Blocks, 1 << 20), twin)) {
        return "the core depends on block size or output buffer";
    }
    if (!sameRun(convert(crlf, 4096, Pace::LineByLine), crlfRun)) return "the core and the twin differ on CR LF";
    // A Protel II run that a refused write stops, stops where its twin stops: the same records
    // read, warned of and counted, as many lines read.
    if (input.rfind("PROTEL NETLIST 2.0", 0) == 0) {
        for (int refusedFrom = 0; refusedFrom < 6; ++refusedFrom) {
            const int from = refusedFrom < 5 ? refusedFrom : static_cast<int>(input.size() % 29);
            constexpr std::size_t kNames = tresk::NameClashes::kDefaultNameLimit;
            const Run stopped = convert(input, 4096, Pace::LineByLine, 16, nullptr, kNames, from);
            if (!sameRun(convert(input, 4096, Pace::Blocks, 16, nullptr, kNames, from), stopped) ||
                !sameRun(convert(input, 1 + input.size() % 5, Pace::Blocks, 16, nullptr, kNames, from), stopped)) {
                return "the core and the twin stop at a refused write differently";
            }
        }
    }
    // With few names to compare, the limit is reached: kinds across records fall silent there,
    // in the core and in the twin alike.
    Expected fewNames = model(input);
    modelWarnings(fewNames);
    modelClashes(fewNames, kSmallNameLimit);
    const Run limitedRun = convert(input, 1 + input.size() % 7, Pace::Blocks, 64, nullptr, kSmallNameLimit);
    const std::string limited = checkWarnings(fewNames, limitedRun.limits);
    if (!limited.empty()) return limited + ", with few names";
    if (!sameRun(limitedRun, convert(input, 4096, Pace::LineByLine, 64, nullptr, kSmallNameLimit))) {
        return "the core and the twin differ with few names";
    }
    // Every other build of the core this CPU runs, the same.
    const std::vector<tresk::Core> cores = tresk::cores();
    for (std::size_t i = 0; i + 1 < cores.size(); ++i) {
        if (!sameRun(convert(input, 1 + input.size() % 3, Pace::Blocks, 64, &cores[i]), twin) ||
            !sameRun(convert(crlf, 4096, Pace::Blocks, 64, &cores[i]), crlfRun)) {
            return std::string("the core built for ") + cores[i].name + " differs";
        }
    }

    const std::string utf16 = checkUtf16Forms(input);
    if (!utf16.empty()) return utf16;

    const std::string readBack = checkReadBack(expected, run.output);
    if (!readBack.empty()) return readBack;
    const std::string listed = checkList(input, convertUtf16(input, 4096), tresk::NameClashes::kDefaultNameLimit);
    if (!listed.empty()) return listed;
    const std::string console = checkConsole(input, run);
    if (!console.empty()) return console;
    return checkWholeBoard(expected, run.output);
}

}  // namespace tresk_check

// The table of warnings, and the warnings of a run.
#include "warnings.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tresk {

namespace {

// In the order of WarningKind. A meaning or what to do is written as a phrase: the README's
// tables hold them as they stand, and the page makes sentences of them.
const WarningWords kWarningWords[kWarningKinds] = {
    {"space-in-designator", "space or TAB in a designator",
     "space or TAB in {N} designator(s), which PADS reads as a separator", true, nullptr,
     "the first word is the part: CAN BUS BOARD and CAN BUS CONN both become CAN, and one part is lost",
     "rename the part in the schematic without a space or TAB"},
    {"empty-designator", "empty designator in a component",
     "empty designator in {N} component(s), so PADS finds no part", true, "(the designator is empty)",
     "the part line names no part; its nodes read -1, -2", "give the part a designator in the schematic"},
    {"at-in-comment", "\"@\" in a comment", "\"@\" in {N} comment(s), which PADS reads as the start of the footprint",
     true, nullptr, "the rest of the comment is taken as the footprint",
     "take the @ out of the part's comment (its value)"},
    {"space-in-net-name", "space or TAB in a net name",
     "space or TAB in {N} net name(s), which PADS reads as a separator", true, nullptr,
     "the net is named after its first word: 12 V and 12 GND would be joined as 12",
     "rename the net in the schematic without a space or TAB"},
    {"empty-net-name", "empty name in a net", "empty name in {N} net(s)", true, "(the net name is empty)",
     "the signal has no name", "name the net in the schematic"},
    {"space-in-node", "space or TAB in a node", "space or TAB in {N} node(s), which PADS reads as a separator", true,
     nullptr, "one node becomes several: Main Arduino-28 is read as Main and Arduino.28",
     "rename the part or the pin in the schematic without a space or TAB"},
    {"node-without-designator-or-pin", "no designator or no pin in a node", "no designator or no pin in {N} node(s)",
     true, nullptr, "a node such as -1 or U1- names no part or no pin",
     "give the part a designator and the pin a number"},
    {"star-in-designator", "\"*\" at the start of a designator",
     "\"*\" at the start of {N} designator(s), which PADS takes for a keyword", true, nullptr,
     "PADS takes a line that begins with * for a keyword (*PART*, *SIGNAL*); readers stop at one they do not "
     "know, so the rest of the board may never arrive",
     "rename the part so that its designator does not begin with *"},
    {"at-in-designator", "\"@\" in a designator",
     "\"@\" in {N} designator(s), which PADS reads as the start of the footprint", true, nullptr,
     "the footprint starts inside the part's name", "rename the part without @"},
    {"dash-in-designator", "\"-\" in a designator", "\"-\" in {N} designator(s), so their nodes name another part",
     true, nullptr,
     "a node such as usb_io--1 is split at its first -, so it names the part usb_io: another part, or none",
     "rename the part without -"},
    {"star-in-node", "\"*\" at the start of a node",
     "\"*\" at the start of {N} node(s), which PADS takes for a keyword where one starts a line", true, nullptr,
     "a node that begins a node line is taken for a keyword",
     "rename the part so that its designator does not begin with *"},
    {"dot-in-node", "\".\" in a node", "\".\" in {N} node(s), which PADS reads as the pin separator", true, nullptr,
     "PADS has two places to split part from pin (U2.1-3 becomes U2.1.3)", "rename the part or the pin without ."},
    {"beyond-ascii", "characters beyond ASCII in a record",
     "characters beyond ASCII in {N} record(s), which PADS reads as code page 936 (Chinese)", true, nullptr,
     "the file says it is in code page 936, so every byte above 0x7F is read as part of a Chinese character: "
     "100µF saved in the Western code page is 100, 0xB5 and F, which PADS reads as 100 and one Chinese "
     "character, the F swallowed, a part type no library has; a UTF-8 ϕ becomes another character",
     "write u for µ and ohm for Ω in the schematic; leave it where the text is Chinese and the netlist was saved "
     "in code page 936, which PADS then reads as written"},
    {"designator-used-before", "designator used before in a component",
     "designator used before in {N} component(s), which PADS joins with the earlier part", true, nullptr,
     "PADS holds one part per designator: the part joins the earlier one, and is lost",
     "give every part a designator of its own (annotate the schematic again)"},
    {"net-name-in-other-case", "net name that differs from an earlier one only in case",
     "net name that differs from an earlier one only in case in {N} net(s), which PADS joins into one net", true,
     nullptr, "PADS keeps names in upper case, so vcc and VCC are one net",
     "give the two nets names that differ in more than case, or the same name if they are one net"},
    {"part-declared-by-no-component", "part declared by no component in a node",
     "part declared by no component in {N} node(s), so PADS cannot connect them", true, nullptr,
     "no component has the node's designator (before the first -), so PADS finds no part to connect",
     "add the part to the schematic, or correct the designator the pin is given"},
    {"pin-in-other-net", "pin already in another net in a node",
     "pin already in another net in {N} node(s), which PADS cannot connect to both", true, nullptr,
     "PADS holds one net per pin: it cannot connect the pin to both",
     "connect the pin to one net only, or join the nets"},
    {"name-limit", "more names to compare than the comparisons hold",
     "more than {N} names to compare at line {L}, so no designator, net name or pin was compared with the others",
     false, "(every name from that line on)",
     "more names than the comparisons hold, which real boards stay far below: from that line on, designators, net "
     "names and pins were not compared with each other",
     "check that the input is one board's netlist; what the other warnings say still holds"},
    {"name-bytes-limit", "more bytes of names to compare than the comparisons hold",
     "more than {N} MiB of names to compare at line {L}, so no designator, net name or pin was compared with the "
     "others",
     false, "(every name from that line on)",
     "more bytes of names than the comparisons hold, which real boards stay far below: from that line on, "
     "designators, net names and pins were not compared with each other",
     "check that the input is one board's netlist and its names are not damaged; what the other warnings say "
     "still holds"},
    {"nul-lines", "NUL byte in a line", "NUL byte in {N} line(s), which ends the line's text there", true, nullptr,
     "the rest of each such line is not converted: the file is damaged or not text", "make the netlist again"},
    {"ctrl-z", "Ctrl-Z that ends the input before its end",
     "Ctrl-Z at line {L} ends the input, and more of the file follows it", false, "(the byte 0x1A)",
     "a Ctrl-Z byte (0x1A) ends a DOS text file, so nothing after it is converted; a Ctrl-Z as the very last "
     "byte is normal and not warned about",
     "remove the stray byte and convert again"},
    {"undecodable", "character of the UTF-16 input that could not be decoded",
     "{N} character(s) of the UTF-16 input could not be decoded and are read as U+FFFD", true, "(the character U+FFFD)",
     "a surrogate without its partner, or an odd last byte: the file is damaged, or not UTF-16 after all; each "
     "such character is written as U+FFFD",
     "save the netlist again from the schematic tool, as UTF-8 or as Unicode (UTF-16), and convert again"},
    {"opener-lines", "line outside a block that begins with \"[\" or \"(\" but holds more",
     "{N} line(s) outside a block begin with \"[\" or \"(\" but hold more, so no block begins there", true, nullptr,
     "a block opener must stand alone on its line: [ with a trailing space, a TAB, (GND, or CR CR LF line ends "
     "from a file converted twice make the whole block be skipped",
     "remove the extra characters and convert again"},
};

// Turns one tally into at most one warning. A count of zero adds nothing, so the list holds only
// what really occurred. `upToLine` is not given here; toldWarnings sets it later, once it knows
// how the run ended.
void addTally(std::vector<Warning>& warnings, WarningKind kind, const MisreadTally& tally) {
    if (tally.count == 0) return;
    warnings.push_back({kind, tally.count, tally.firstLine, tally.firstText, tally.textCut});
}

}  // namespace

// The kind's number is used directly as the index, with no check of its range. A new WarningKind
// therefore needs its row at the same position in kWarningWords; a row out of place would give
// every kind after it the words of another.
const WarningWords& warningWords(WarningKind kind) { return kWarningWords[static_cast<int>(kind)]; }

// Builds the list in a fixed order: the tallies of misread records, then at most one warning about
// a limit on names, then the losses of the input. The printed order follows from this and not from
// the line numbers.
std::vector<Warning> warningsOf(const PadsReaderLimits& limits, const InputLosses& losses) {
    std::vector<Warning> warnings;
    for (int kind = 0; kind < kMisreadKinds; ++kind) {
        // The same number is cast to both enums, so the first kMisreadKinds values of WarningKind
        // must stand in the order of Misread. If the two drift apart, a tally is reported under
        // the words of another kind.
        addTally(warnings, static_cast<WarningKind>(kind), limits.tally(static_cast<Misread>(kind)));
    }
    // In place of the kinds that compare names, which then say nothing.
    if (limits.nameBytesLimitReached()) {
        // The count field carries the limit in MiB here, not a number of occurrences, because the
        // words for this kind read "more than {N} MiB". The shift by 20 divides by 1048576, so a
        // limit of 0x4000000 bytes would be printed as 64. The byte limit is tested first, and the
        // `else` keeps the other limit from being reported along with it.
        warnings.push_back({WarningKind::NameBytesLimit,
                            static_cast<std::int64_t>(NameClashes::kNameBytesLimit >> 20),
                            limits.nameLimitLine(),
                            {},
                            false});
    } else if (!limits.comparingNames()) {
        // Here too the count is the limit itself, to fit "more than {N} names". The text stays
        // empty because this kind has `firstAt` false, so printWarning never quotes it.
        warnings.push_back(
            {WarningKind::NameLimit, static_cast<std::int64_t>(limits.nameLimit()), limits.nameLimitLine(), {}, false});
    }
    // What the input lost before its records were read.
    addTally(warnings, WarningKind::NulLines, losses.nulLines);
    // A line of 0 means that no such byte ended the input early. The count of 1 is only a filler:
    // the words of this kind hold {L} but no {N}, so it is not printed.
    if (losses.ctrlZLine > 0) warnings.push_back({WarningKind::CtrlZ, 1, losses.ctrlZLine, {}, false});
    addTally(warnings, WarningKind::Undecodable, losses.undecodable);
    addTally(warnings, WarningKind::OpenerLines, losses.openerLines);
    return warnings;
}

// Takes the full list from warningsOf and fits it to how the run ended: warnings that the result
// already accounts for are left out, and counts that cover only part of the input are marked with
// the line they reach.
std::vector<Warning> toldWarnings(const PadsReaderLimits& limits, const ConversionResult& result) {
    std::vector<Warning> told;
    // With these three outcomes the run ended before the whole input was handled, so a count says
    // nothing about the lines after `result.line`.
    const bool stoppedPartWay = result.outcome == ConversionOutcome::ReadFailed ||
                                result.outcome == ConversionOutcome::WriteFailed ||
                                result.outcome == ConversionOutcome::OutOfMemory;
    for (Warning& warning : warningsOf(limits, result.losses)) {
        // When NUL bytes are already given as the cause of finding no block, these three kinds
        // would only repeat it. With any other cause they stay, and the remaining kinds, such as
        // OpenerLines, are kept in both cases.
        const bool explained =
            result.noBlock == NoBlockCause::NulBytes &&
            (warning.kind == WarningKind::NulLines || warning.kind == WarningKind::CtrlZ ||
             warning.kind == WarningKind::Undecodable);
        if (explained) continue;
        // `firstAt` is true for the kinds that count occurrences over the input. The two limits
        // and Ctrl-Z have it false: they tell of one place, so "up to line" would make no sense
        // for them.
        if (stoppedPartWay && warningWords(warning.kind).firstAt) warning.upToLine = result.line;
        // Moving is fine because the list from warningsOf is a temporary that lives just as long
        // as this loop, and the element is not read again.
        told.push_back(std::move(warning));
    }
    return told;
}

// Writes the words piece by piece, putting a number in place of each mark. With a count of 3, "NUL
// byte in {N} line(s)" is written as "NUL byte in ", 3 and " line(s)", followed by the rest of the
// phrase.
void printWarningWords(ConsoleChannel& console, const Warning& warning) {
    std::string_view rest = warningWords(warning.kind).words;
    for (std::size_t mark = rest.find('{'); mark != std::string_view::npos; mark = rest.find('{')) {
        console.text(rest.substr(0, mark));
        // Whatever is not {N} is taken for {L}, so a new kind of mark in the table would print the
        // line number until it gets a case here.
        console.number(rest.substr(mark, 3) == "{N}" ? warning.count : warning.line);
        // A mark is always three characters long. A `{` in the table's words must therefore begin
        // a whole mark: remove_prefix does not check its argument against the length that is left.
        rest.remove_prefix(mark + 3);
    }
    console.text(rest);
    // Zero stands for a count that covers the whole input; only toldWarnings sets another value.
    if (warning.upToLine > 0) {
        console.text(", up to line ");
        console.number(warning.upToLine);
        console.text(", where the run stopped");
    }
}

void printWarning(ConsoleChannel& console, const Warning& warning) {
    const WarningWords& words = warningWords(warning.kind);
    console.text("Warning: ");
    printWarningWords(console, warning);
    if (words.firstAt) {
        console.text("; first at line ");
        console.number(warning.line);
        // A kind with a phrase in `insteadOfText` has no useful text to quote, as with an empty
        // designator. Only the presence of the phrase counts here: the line then ends after the
        // line number.
        if (!words.insteadOfText) {
            console.text(": \"");
            // Text from the input goes through foreignText, which escapes it, while the program's
            // own words and the quotes go through `text`.
            console.foreignText(warning.text);
            if (warning.textCut) console.text("...");
            console.text("\"");
        }
    }
    console.line();
}

// Writes one record per line as path, line number, kind and text, for example: board.net:12: space
// or TAB in a designator: "CAN BUS BOARD". It uses the `singular` words because each line stands
// for one record and has no count to fill in. `nameAt` and `nameSize` matter only when `marked_`
// is set.
void WarnedRecordList::listRecord(int kind, std::int64_t line, std::string_view shown, bool cut, std::size_t nameAt,
                                  std::size_t nameSize) {
    out_.foreignText(path_);
    out_.text(":");
    out_.number(line);
    out_.text(": ");
    out_.text(warningWords(static_cast<WarningKind>(kind)).singular);
    out_.text(": \"");
    if (marked_) {
        markedText(kind, shown, nameAt, nameSize);
    } else {
        out_.foreignText(shown);
    }
    if (cut) out_.text("...");
    out_.line("\"");
}

// `shown` escaped in runs, each marked run between kMarkStart and kMarkEnd. A run ends only
// next to an ASCII byte or at the end of `shown` (the bytes beyond ASCII are marked as a whole
// or not at all), so the runs escaped one by one are the text escaped as a whole.
void WarnedRecordList::markedText(int kind, std::string_view shown, std::size_t nameAt, std::size_t nameSize) {
    // substr throws when its start lies past the end, so the start is held to the size of `shown`.
    // A name that reaches beyond the end is shortened by substr itself.
    const std::string_view name = shown.substr(std::min(nameAt, shown.size()), nameSize);
    const auto marks = [&](std::size_t at) {
        // The order of the tests matters. Kinds from kRecordKinds on mark nothing and are never
        // cast to Misread, and `at >= nameAt` must come before the subtraction, which would wrap
        // round to a huge index for a byte ahead of the name.
        return kind < kRecordKinds && at >= nameAt && isTroubleByte(static_cast<Misread>(kind), name, at - nameAt);
    };
    std::size_t start = 0;
    while (start < shown.size()) {
        const bool marked = marks(start);
        // Starting one past `start` makes each run at least one byte long, so the outer loop
        // always ends. If only byte 3 of "CAN BUS" is marked, the runs are bytes 0 to 2, byte 3
        // alone, and bytes 4 to 6. An empty `shown` writes nothing.
        std::size_t end = start + 1;
        while (end < shown.size() && marks(end) == marked) ++end;
        // The marks are single characters without a terminating NUL, so each is passed as a view
        // of length 1. They bypass foreignText because only the bytes of the input are to be
        // escaped.
        if (marked) out_.text({&kMarkStart, 1});
        out_.foreignText(shown.substr(start, end - start));
        if (marked) out_.text({&kMarkEnd, 1});
        start = end;
    }
}

}  // namespace tresk

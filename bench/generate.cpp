// Writes a large, realistic Protel netlist for benchmarks: component blocks, then nets.
// The same seed and size give the same bytes on every machine.
//
// Usage: tresk_bench_generate SIZE_BYTES [--crlf] [--seed N] > board.net
//        tresk_bench_generate --parts N [--protel2] [--seed N] > board.net
// SIZE_BYTES is the size with LF line ends; --crlf gives the same lines with CR LF. With
// --parts, a board of real shape: N parts of distinct designators, and nets that connect
// every pin of them once, parts before nets; with --protel2 in the Protel II layout, as
// lepton-netlist writes it (58 lines a part, pin name and type after each node).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// splitmix64: small, fast and the same everywhere.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    unsigned below(unsigned bound) { return static_cast<unsigned>(next() % bound); }
};

const char* const kPrefixes[] = {"R", "R", "R", "C", "C", "C", "U", "L", "D", "Q", "J", "TP"};
const char* const kFootprints[] = {"0402",   "0603",   "0805",     "0805",  "1206",     "SOIC-8", "SOIC-14", "TSSOP-20",
                                   "QFN-32", "SOT-23", "SOT-23-5", "DIP14", "AXIAL0.4", "RAD0.2", "HDR1X2"};
const char* const kComments[] = {"10K",    "4.7K",  "1K",     "100R",   "100nF", "1uF",      "10uF",       "22pF",
                                 "74HC00", "LM358", "BSS138", "1N4148", "10uH",  "Header 2", "STM32F103C8"};
const char* const kPowerNets[] = {"GND", "VCC", "+3V3", "+5V", "AGND", "VBAT"};

template <std::size_t N>
const char* pick(Random& random, const char* const (&items)[N]) {
    return items[random.below(N)];
}

class Output {
public:
    explicit Output(bool crlf) : lineEnd_(crlf ? "\r\n" : "\n") {}
    ~Output() { flush(); }
    void line(const std::string& text) {
        buffer_ += text;
        buffer_ += lineEnd_;
        written_ += text.size() + 1;  // counted as with LF, so that --crlf changes nothing else
        if (buffer_.size() >= (1u << 20)) flush();
    }
    std::uint64_t written() const { return written_; }

private:
    void flush() {
        std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
        buffer_.clear();
    }
    const char* lineEnd_;
    std::string buffer_;
    std::uint64_t written_ = 0;
};

std::string designator(Random& random) { return pick(random, kPrefixes) + std::to_string(1 + random.below(99999)); }

// Pins of a part with each footprint, in the order of kFootprints.
const unsigned kPins[] = {2, 2, 2, 2, 2, 8, 14, 20, 32, 3, 5, 14, 2, 2, 2};
static_assert(sizeof kPins / sizeof kPins[0] == sizeof kFootprints / sizeof kFootprints[0], "a pin count a footprint");

// `parts` parts, R1, C2, U3 ..., then nets of 2 to 6 of their pins, every pin in one net, and
// now and then a power net of a few hundred.
void writeBoard(Output& out, Random& random, unsigned parts, bool protel2) {
    std::vector<std::string> pins;
    if (protel2) out.line("PROTEL NETLIST 2.0");
    for (unsigned i = 1; i <= parts; ++i) {
        const unsigned footprint = random.below(sizeof kFootprints / sizeof kFootprints[0]);
        const std::string name = pick(random, kPrefixes) + std::to_string(i);
        const std::string comment = pick(random, kComments);
        out.line("[");
        if (protel2) {
            for (const std::string& line :
                 {std::string("DESIGNATOR"), name, std::string("FOOTPRINT"), std::string(kFootprints[footprint]),
                  std::string("PARTTYPE"), comment, std::string("DESCRIPTION"), std::string("RESISTOR")}) {
                out.line(line);
            }
            for (int field = 1; field <= 16; ++field) {
                out.line("Part Field " + std::to_string(field));
                out.line("*");
            }
            for (int field = 1; field <= 8; ++field) {
                out.line("LIBRARYFIELD" + std::to_string(field));
                out.line("");
            }
        } else {
            out.line(name);
            out.line(kFootprints[footprint]);
            out.line(comment);
            out.line("");
            out.line("");
            out.line("");
        }
        out.line("]");
        for (unsigned pin = 1; pin <= kPins[footprint]; ++pin) pins.push_back(name + "-" + std::to_string(pin));
    }
    for (std::size_t i = pins.size(); i > 1; --i) std::swap(pins[i - 1], pins[random.below(static_cast<unsigned>(i))]);
    std::size_t next = 0;
    for (unsigned net = 1; next < pins.size(); ++net) {
        const bool power = net % 500 == 0;
        out.line("(");
        out.line(power ? std::string(kPowerNets[net / 500 % 6]) + "_" + std::to_string(net)
                       : "Net" + std::to_string(net));
        const std::size_t size = power ? 200 + random.below(300) : 2 + random.below(5);
        for (std::size_t i = 0; i < size && next < pins.size(); ++i) {
            const std::string& pin = pins[next++];
            out.line(protel2 ? pin + " RESISTOR-" + pin.substr(pin.find('-') + 1) + " PASSIVE" : pin);
        }
        out.line(")");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SIZE_BYTES [--crlf] [--seed N]\n", argv[0]);
        return 2;
    }
    const std::uint64_t size = std::strtoull(argv[1], nullptr, 10);
    bool crlf = false;
    std::uint64_t seed = 1;
    unsigned parts = 0;
    bool protel2 = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--protel2") == 0) protel2 = true;
        if (std::strcmp(argv[i], "--crlf") == 0) crlf = true;
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
        if (std::strcmp(argv[i], "--parts") == 0 && i + 1 < argc) parts = static_cast<unsigned>(std::atoi(argv[++i]));
    }
    Random random{seed};
    Output out(crlf);
    if (parts > 0) {
        writeBoard(out, random, parts, protel2);
        return 0;
    }

    // About 60% of the bytes in component blocks, the rest in nets.
    const std::uint64_t componentBytes = size / 10 * 6;
    while (out.written() < componentBytes) {
        out.line("[");
        out.line(designator(random));
        out.line(pick(random, kFootprints));
        out.line(pick(random, kComments));
        out.line("");
        out.line("");
        out.line("");
        out.line("]");
    }
    for (std::uint64_t net = 1; out.written() < size; ++net) {
        const bool power = net % 1000 == 0;
        out.line("(");
        out.line(power ? std::string(pick(random, kPowerNets)) : "Net" + std::to_string(net));
        // Mostly small nets; now and then a power net of thousands of nodes.
        unsigned nodes = power ? 500 + random.below(4500) : 2 + random.below(random.below(4) == 0 ? 59 : 6);
        for (unsigned i = 0; i < nodes; ++i) out.line(designator(random) + "-" + std::to_string(1 + random.below(16)));
        out.line(")");
    }
    return 0;
}

#!/usr/bin/env python3
"""scripts/check-layers on small trees: one that passes, and trees with exactly one fault each.

Usage: tests/scripts/check_layers_test.py

Each faulty tree holds a single violation, so that a check which lets one through fails here,
and an upward include is tried as written from the project's folder and relative to the
including file's folder (which the check once took for a unit of the including folder).
"""

import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

CHECK = Path(__file__).resolve().parent.parent.parent / "scripts" / "check-layers"

# Every include downward: the line reader over its byte sources and base, a layout's reader
# over the line reader and the checks, a check over base and its own header.
DOWNWARD = {
    "netlist/base/byte_buffer.h": "",
    "netlist/read/byte_source.h": "",
    "netlist/read/byte_classes.h": "",
    "netlist/read/utf16_source.h": '#include "byte_source.h"\n',
    "netlist/read/line_reader.h": ('#include "netlist/base/byte_buffer.h"\n#include "byte_classes.h"\n'
                                   '#include "byte_source.h"\n'),
    "netlist/read/line_reader.cpp": '#include "line_reader.h"\n',
    "netlist/read/protel_reader.cpp": '#include "line_reader.h"\n#include "netlist/check/name_clashes.h"\n',
    "netlist/check/name_clashes.h": '#include "../base/byte_buffer.h"\n#include <cstddef>\n',
    "netlist/check/name_clashes.cpp": '#include "netlist/check/name_clashes.h"\n',
    "app/driver.cpp": '#include "netlist/read/line_reader.h"\n#include "platform.h"\n',
    "app/platform.h": "",
    "netlist/records/record.h": '#include "netlist/check/name_clashes.h"\n',
    "netlist/write/pads_writer.h": '#include "netlist/base/byte_buffer.h"\n',
    "web/tresk_web.cpp": '#include "app/platform.h"\n#include "netlist/records/record.h"\n',
}

# A unit of each layer, and the layers it must not include: every upward or sideways include.
UNIT_OF_LAYER = {
    "web": "web/tresk_web.cpp",
    "app": "app/platform.h",
    "netlist/read": "netlist/read/protel_reader.cpp",
    "netlist/records": "netlist/records/record.h",
    "netlist/check": "netlist/check/name_clashes.h",
    "netlist/write": "netlist/write/pads_writer.h",
    "netlist/base": "netlist/base/byte_buffer.h",
}
FORBIDDEN = {
    "web": [],
    "app": ["web"],
    "netlist/read": ["web", "app"],
    "netlist/records": ["web", "app", "netlist/read"],
    "netlist/check": ["web", "app", "netlist/read", "netlist/records", "netlist/write"],
    "netlist/write": ["web", "app", "netlist/read", "netlist/records", "netlist/check"],
    "netlist/base": ["web", "app", "netlist/read", "netlist/records", "netlist/check", "netlist/write"],
}

UPWARD = "netlist/check/name_clashes includes netlist/read/line_reader"


@dataclass
class Case:
    what: str
    changes: dict  # files written over the downward tree
    failure: str  # what the check's message must say, or None where it must pass


CASES = [
    Case("every include downward", {}, None),
    Case("an upward include written from the project's folder",
         {"netlist/check/name_clashes.h": '#include "netlist/read/line_reader.h"\n'}, UPWARD),
    Case("an upward include written relative to the including folder",
         {"netlist/check/name_clashes.h": '#include "../read/line_reader.h"\n'}, UPWARD),
    Case("an include that leaves the project",
         {"netlist/check/name_clashes.cpp": '#include "../../../outside.h"\n'}, '"../../../outside.h", which is outside'),
    # The layer read/ may include check/, but not the line reader and its byte sources, below
    # every reader of lines: the UTF-16 decoder was once forgotten among them.
    *[Case(f"{unit} of the line reader reaching into check/",
           {f"netlist/read/{unit}.h": '#include "netlist/check/name_clashes.h"\n'},
           f"netlist/read/{unit} includes netlist/check/name_clashes: the line reader sees nothing")
      for unit in ("utf16_source", "line_reader", "byte_source", "byte_classes")],
    # Each include a layer must not make, on a line after another include.
    *[Case(f"{layer} including {target}",
           {UNIT_OF_LAYER[layer]: DOWNWARD[UNIT_OF_LAYER[layer]] + f'#include <cstddef>\n#include "{UNIT_OF_LAYER[target]}"\n'},
           f"{UNIT_OF_LAYER[layer].rsplit('.', 1)[0]} includes {UNIT_OF_LAYER[target].rsplit('.', 1)[0]}, "
           f"which the layer {layer} may not include")
      for layer, targets in FORBIDDEN.items() for target in targets],
    Case("a unit in no layer", {"netlist/other/table.h": ""}, "netlist/other/table is in no layer"),
    Case("the page's front end reaching outside the project",
         {"web/tresk_web.cpp": '#include "../../outside.h"\n'}, '"../../outside.h", which is outside'),
    Case("a cycle inside one layer",
         {"netlist/base/byte_buffer.h": '#include "misread_tally.h"\n', "netlist/base/misread_tally.h": '#include "byte_buffer.h"\n'},
         "include cycle: netlist/base/byte_buffer -> netlist/base/misread_tally -> netlist/base/byte_buffer"),
]


def run(case):
    with tempfile.TemporaryDirectory() as top:
        # The project lies one folder down, so that an include may leave it and still name a file.
        root = Path(top) / "project"
        (Path(top) / "outside.h").write_text("")
        for name, text in {**DOWNWARD, **case.changes}.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        check = subprocess.run([str(CHECK), str(root)], capture_output=True, text=True)
    if case.failure is None:
        if check.returncode != 0:
            return f"fails: {check.stderr.strip()}"
    elif check.returncode == 0:
        return f"passes, where it must fail with: {case.failure}"
    elif case.failure not in check.stderr:
        return f"fails, but without '{case.failure}':\n{check.stderr.strip()}"
    return None


def main():
    failed = 0
    for case in CASES:
        problem = run(case)
        print(f"{'FAIL' if problem else 'ok  '} {case.what}" + (f": {problem}" if problem else ""))
        failed += problem is not None
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

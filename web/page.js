// The page: a netlist dropped or picked is converted at once, by the worker, and the console
// text, the warnings, the status and the download are shown. window.treskConvert is the same
// conversion for scripts.
"use strict";

(() => {
    const source = (id) => document.getElementById(id).textContent;
    let worker = null;
    const pending = new Map();
    let nextId = 1;

    // The module is built twice: with WebAssembly SIMD, and with the plain twins for a browser
    // that has none (older than Chrome and Edge 91, Firefox 89, Safari 16.4). This is the
    // smallest module that uses SIMD.
    const kSimdModule = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1,
                                        8, 0, 65, 0, 253, 15, 253, 98, 11]);
    let build = null;

    function startWorker() {
        build = WebAssembly.validate(kSimdModule) ? "simd" : "plain";
        const code = new Blob([source("tresk-module-" + build), "\n", source("tresk-worker")],
                              { type: "text/javascript" });
        worker = new Worker(URL.createObjectURL(code));
        worker.onmessage = (event) => {
            const message = event.data;
            const request = pending.get(message.id);
            if (!request) return;
            if ("progress" in message) {
                if (request.onProgress) request.onProgress(message.progress);
                return;
            }
            pending.delete(message.id);
            if ("failure" in message) {
                request.reject(new Error(message.failure));
                return;
            }
            request.resolve({
                status: message.status,
                output: message.output,
                console: new TextDecoder().decode(message.consoleBytes),
                consoleBytes: message.consoleBytes,
                outputName: message.outputName,
                memory: message.memory,
                build,
            });
        };
        // A worker that died takes its requests with it; the next request starts a new one.
        worker.onerror = (event) => {
            for (const request of pending.values()) request.reject(new Error(event.message || "the conversion failed"));
            pending.clear();
            worker = null;
        };
    }

    function convert(name, bytes, onProgress, transfer) {
        if (!worker) startWorker();
        return new Promise((resolve, reject) => {
            const id = nextId++;
            pending.set(id, { resolve, reject, onProgress });
            worker.postMessage({ id, name, bytes }, transfer ? [bytes.buffer] : []);
        });
    }

    // {status, output, console, outputName} for the netlist `bytes` named `name`, as
    // `tresk NAME out.asc` gives them.
    window.treskConvert = (name, bytes) => {
        if (!(bytes instanceof Uint8Array)) return Promise.reject(new TypeError("bytes must be a Uint8Array"));
        return convert(String(name), bytes);
    };

    // What each warning means and what to do, as the README says it.
    const rename = " Rename it in the schematic, then make the netlist again.";
    const kAdvice = [
        ["designator(s), which PADS reads as a separator",
            "The first word is the part: CAN BUS BOARD and CAN BUS CONN both become CAN, and one part is lost." + rename],
        ["empty designator in", "The part line names no part; its nodes read -1, -2." + rename],
        ["comment(s), which PADS reads as the start of the footprint",
            "The rest of the comment is taken as the footprint." + rename],
        ["net name(s), which PADS reads as a separator",
            "The net is named after its first word: 12 V and 12 GND would be joined as 12." + rename],
        ["empty name in", "The signal has no name." + rename],
        ["node(s), which PADS reads as a separator",
            "One node becomes several: Main Arduino-28 is read as Main and Arduino.28." + rename],
        ["no designator or no pin in", "A node such as -1 or U1- names no part or no pin." + rename],
        ["designator(s), which PADS takes for a keyword",
            "PADS takes a line that begins with * for a keyword (*PART*, *SIGNAL*); readers stop at one they do not " +
            "know, so the rest of the board may never arrive." + rename],
        ["designator(s), which PADS reads as the start of the footprint",
            "The footprint starts inside the part's name." + rename],
        ["designator(s), so their nodes name another part",
            "A node such as usb_io--1 is split at its first -, so it names the part usb_io: another part, or none." +
            rename],
        ["node(s), which PADS takes for a keyword", "A node that begins a node line is taken for a keyword." + rename],
        ["node(s), which PADS reads as the pin separator",
            "PADS has two places to split part from pin (U2.1-3 becomes U2.1.3)." + rename],
        ["designator used before in",
            "PADS holds one part per designator: the part joins the earlier one, and is lost." + rename],
        ["only in case", "PADS keeps names in upper case, so vcc and VCC are one net." + rename],
        ["part declared by no component",
            "No component has the node's designator (before the first -), so PADS finds no part to connect." + rename],
        ["pin already in another net", "PADS holds one net per pin: it cannot connect the pin to both." + rename],
        ["names to compare",
            "More names than the comparisons hold, which real boards stay far below: designators, net names and " +
            "pins were not compared with each other."],
        ["NUL byte in",
            "The rest of each such line is not converted; the file is damaged or not text: make the netlist again."],
        ["Ctrl-Z at line",
            "A Ctrl-Z byte (0x1A) ends a DOS text file, so nothing after it is converted; remove the stray byte."],
        ["could not be decoded",
            "The UTF-16 file holds a surrogate without its partner or ends in an odd byte, so it is damaged or cut " +
            "off; each such character reads as U+FFFD. Check the line named, or make the netlist again."],
        ["outside a block begin with",
            "A block opener must stand alone on its line: a trailing space, a TAB, (GND, or CR CR LF line ends make " +
            "the whole block be skipped; remove the extra characters."],
        ["no component or net block",
            "The input is no Protel netlist of this layout: a PADS netlist, a compressed or binary file, or a file " +
            "whose lines end in CR alone."],
    ];

    // The warning lines of the console text as rows: what, how many, line, text, what to do.
    function warningRows(consoleText) {
        const rows = [];
        for (const line of consoleText.split("\r\n")) {
            if (!line.startsWith("Warning: ")) continue;
            const warning = line.slice("Warning: ".length);
            const first = warning.match(/^(.*?); first at line (\d+)(?:: "(.*)")?$/);
            const what = first ? first[1] : warning;
            const count = what.match(/ in (\d+) /) || what.match(/^(\d+) line/);
            const lineOnly = what.match(/ at line (\d+)/);
            const advice = kAdvice.find(([phrase]) => warning.includes(phrase));
            rows.push({
                what,
                count: count ? count[1] : "",
                line: first ? first[2] : lineOnly ? lineOnly[1] : "",
                text: first && first[3] !== undefined ? first[3] : "",
                advice: advice ? advice[1] : "",
            });
        }
        return rows;
    }

    const kStatusWords = {
        0: "Converted: every part and connection is in the output.",
        2: "Stopped at a malformed block (status 2): the output holds what came before it, with no end marker.",
        3: "Failed (status 3): the output holds what came before, with no end marker.",
    };

    const picker = document.getElementById("netlist");
    const dropZone = document.getElementById("drop-zone");
    const consoleView = document.getElementById("console");
    const statusView = document.getElementById("status");
    const progress = document.getElementById("progress");
    const download = document.getElementById("download");
    const warningsTable = document.getElementById("warnings");
    let downloadUrl = null;

    function showWarnings(rows) {
        const body = warningsTable.tBodies[0];
        body.replaceChildren();
        for (const row of rows) {
            const tr = body.insertRow();
            for (const cell of [row.what, row.count, row.line, row.text, row.advice]) {
                tr.insertCell().textContent = cell;
            }
        }
        document.getElementById("warnings-section").hidden = rows.length === 0;
    }

    async function convertFile(file) {
        statusView.textContent = "Converting " + file.name + "...";
        consoleView.textContent = "";
        download.hidden = true;
        showWarnings([]);
        const big = file.size > (4 << 20);
        progress.hidden = !big;
        progress.value = 0;
        try {
            const bytes = new Uint8Array(await file.arrayBuffer());
            const result = await convert(file.name, bytes, (done) => { progress.value = done; }, true);
            consoleView.textContent = result.console;
            showWarnings(warningRows(result.console));
            if (downloadUrl) URL.revokeObjectURL(downloadUrl);
            downloadUrl = URL.createObjectURL(new Blob([result.output], { type: "application/octet-stream" }));
            download.href = downloadUrl;
            download.download = result.outputName;
            download.textContent = "Download " + result.outputName + " (" + result.output.length + " bytes)";
            download.hidden = false;
            statusView.textContent = kStatusWords[result.status] || "Finished with status " + result.status + ".";
        } catch (error) {
            statusView.textContent = "The conversion failed: " + error.message;
        } finally {
            progress.hidden = true;
        }
    }

    picker.addEventListener("change", () => {
        if (picker.files.length > 0) convertFile(picker.files[0]);
    });
    dropZone.addEventListener("dragover", (event) => {
        event.preventDefault();
        dropZone.classList.add("over");
    });
    dropZone.addEventListener("dragleave", () => dropZone.classList.remove("over"));
    dropZone.addEventListener("drop", (event) => {
        event.preventDefault();
        dropZone.classList.remove("over");
        if (event.dataTransfer.files.length > 0) convertFile(event.dataTransfer.files[0]);
    });
    // The drop zone is a button for the keyboard: Enter or Space opens the file picker.
    dropZone.addEventListener("keydown", (event) => {
        if (event.key === "Enter" || event.key === " ") {
            event.preventDefault();
            picker.click();
        }
    });
    dropZone.addEventListener("click", (event) => {
        if (event.target !== picker) picker.click();
    });
})();

// The page: netlists dropped or picked are converted at once, one after another, by the
// worker, and for each the sentence of what it came to, the console text, the warnings and the
// download are shown. window.treskConvert is the same conversion for scripts.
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
                run: message.run,
                list: message.list,
                markedList: message.markedList,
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

    // {status, output, console, outputName, run, list, markedList, build} for the netlist
    // `bytes` named `name`, as `tresk NAME out.asc` gives them; run is what it came to as data
    // (the totals, the line a run stopped at, the cause of nothing converted, and the warnings,
    // each with its kind, words, count, line, text, meaning and what to do), list the bytes of
    // `tresk --list`, markedList the same with each run of bytes that a record's warning is
    // about between the bytes 0x01 and 0x02, build the module that ran.
    window.treskConvert = (name, bytes) => {
        if (!(bytes instanceof Uint8Array)) return Promise.reject(new TypeError("bytes must be a Uint8Array"));
        return convert(String(name), bytes);
    };

    // One sentence for what a run came to, from its status and its data, never from the
    // console's words.
    function sentence(result, name) {
        const run = result.run;
        const kinds = run.warnings.length;
        switch (result.status) {
            case 0:
                if (kinds === 0) {
                    return "Converted: " + run.components + " components, " + run.nets + " nets and " + run.nodes +
                        " nodes; PADS reads them as written.";
                }
                return "Converted, but PADS reads " + kinds + (kinds === 1 ? " kind" : " kinds") +
                    " of records differently: read the warnings before you import.";
            case 2:
                return "Stopped at a malformed block at line " + run.line +
                    ": the download holds only what came before it.";
            case 3:
                return "Failed: memory ran out at line " + run.line + ", so nothing was converted.";
            case 4:
                return "Nothing converted: no component or net block in " + name + " (" + run.cause + ").";
            default:
                return "Finished with status " + result.status + ".";
        }
    }

    // A phrase of the table of warnings as a sentence.
    const asSentence = (phrase) => phrase.charAt(0).toUpperCase() + phrase.slice(1) + ".";

    const picker = document.getElementById("netlist");
    const dropZone = document.getElementById("drop-zone");
    const progress = document.getElementById("progress");
    const results = document.getElementById("results");
    const noResult = document.getElementById("no-result");
    const template = document.getElementById("result-template");
    const downloadUrls = [];

    // The records of the list, line and text (its marks in it), by the kind's words for one
    // record. A line is NAME:LINE: KIND: "TEXT".
    const kShownRecords = 1000;
    function recordsByKind(name, markedList, warnings) {
        const byKind = new Map(warnings.map((warning) => [warning.singular, []]));
        for (const line of new TextDecoder().decode(markedList).split("\r\n")) {
            if (!line.startsWith(name + ":")) continue;
            const rest = line.slice(name.length + 1);
            const colon = rest.indexOf(": ");
            const record = rest.slice(colon + 2);
            for (const [singular, records] of byKind) {
                if (!record.startsWith(singular + ": \"")) continue;
                records.push({ line: rest.slice(0, colon), text: record.slice(singular.length + 3, -1) });
                break;
            }
        }
        return byKind;
    }

    // `text` into `element`, each run of it between spaces, TABs and line ends in an element
    // of its own, which the page's styles keep whole on a line: a line breaks inside one (at a
    // "-", say) only where it is wider than the line. `marked` puts the pieces into a <mark>; a
    // word goes on in the next piece where no space comes between.
    const isWord = (node) => node instanceof Element && node.classList.contains("word");
    function appendWords(element, text, marked = false) {
        let word = isWord(element.lastChild) ? element.lastChild : null;
        for (const part of text.split(/([ \t\r\n]+)/)) {
            if (!part) continue;
            let into = element;
            if (/^[ \t\r\n]/.test(part)) {
                word = null;
            } else {
                if (!word) {
                    word = document.createElement("span");
                    word.className = "word";
                    element.append(word);
                }
                into = word;
            }
            if (marked) into = into.appendChild(document.createElement("mark"));
            for (const piece of marked ? part.split(/(\t)/) : [part]) {
                if (!piece) continue;
                if (piece !== "\t") {
                    into.append(piece);
                    continue;
                }
                // A TAB marked shows as a sign; the TAB itself is kept, for copying.
                const tab = document.createElement("span");
                tab.className = "tab";
                tab.title = "TAB";
                tab.textContent = "\t";
                into.append(tab);
            }
        }
    }

    // A record's text between quotes, each run of what its warning is about marked; the text
    // itself stays as the list has it. A quote goes with the word beside it, so that no line
    // begins or ends with one alone.
    const kMarks = /\u0001([^\u0002]*)\u0002/;
    const unmarked = (text) => text.replace(/[\u0001\u0002]/g, "");
    function recordText(text) {
        const record = document.createElement("span");
        record.className = "record";
        text.split(kMarks).forEach((piece, i) => appendWords(record, piece, i % 2 === 1));
        (isWord(record.firstChild) ? record.firstChild : record).classList.add("opens");
        (isWord(record.lastChild) ? record.lastChild : record).classList.add("closes");
        return record;
    }

    function showWarnings(view, name, result) {
        const warnings = result.run.warnings;
        const table = view.querySelector(".warnings");
        const body = table.tBodies[0];
        const labels = [...table.tHead.rows[0].cells].map((th) => th.textContent);
        const byKind = recordsByKind(name, result.markedList, warnings);
        for (const warning of warnings) {
            const tr = body.insertRow();
            tr.dataset.kind = warning.kind;
            const records = byKind.get(warning.singular) || [];
            const what = asSentence(warning.meaning) + " What to do: " + warning.whatToDo + ".";
            [warning.words, warning.count, warning.line, warning.text, what].forEach((value, column) => {
                const cell = tr.insertCell();
                // Where the table does not fit, each cell is a line of the warning's block, after
                // its label.
                cell.dataset.label = labels[column];
                appendWords(cell, String(value));
            });
            // The first record's text, as the console has it, quoted and marked where the list
            // holds it; a kind whose records have no text shows words in its place.
            const first = records.find((record) => String(record.line) === String(warning.line) &&
                                                   unmarked(record.text) === warning.text);
            if (first) tr.cells[3].replaceChildren(recordText(first.text));
            // The row opens to every record of its kind, the first of them at least.
            if (records.length === 0) continue;
            const detailsRow = body.insertRow();
            detailsRow.className = "records";
            detailsRow.dataset.kind = warning.kind;
            const cell = detailsRow.insertCell();
            cell.colSpan = 5;
            const details = document.createElement("details");
            const summary = document.createElement("summary");
            summary.textContent = "Its " + records.length + " record(s): line and text";
            const listView = document.createElement("ol");
            for (const record of records.slice(0, kShownRecords)) {
                const item = document.createElement("li");
                item.append("line " + record.line + ": ", recordText(record.text));
                listView.append(item);
            }
            details.append(summary, listView);
            if (records.length > kShownRecords) {
                const more = document.createElement("p");
                more.textContent = "and " + (records.length - kShownRecords) + " more, in the list below";
                details.append(more);
            }
            cell.append(details);
        }
        view.querySelector(".warnings-section").hidden = warnings.length === 0;
        // The whole list, as `tresk --list` writes it; none where no warning is told, as for a
        // compressed file whose NUL lines the sentence explains.
        if (result.list.length === 0 || warnings.length === 0) return;
        const link = view.querySelector(".list-download");
        const url = URL.createObjectURL(new Blob([result.list], { type: "text/plain" }));
        downloadUrls.push(url);
        link.href = url;
        const dot = name.lastIndexOf(".");
        link.download = (dot > 0 ? name.slice(0, dot) : name) + "-warnings.txt";
        link.textContent = "Download the list of every record, " + link.download;
        link.hidden = false;
    }

    // Where the table does not fit its result, or the result is narrow, each warning is shown
    // as a block of its own (the page's styles for .stacked): the table is tried first.
    const kNarrowest = 36;  // rem
    function fitWarnings(view) {
        const box = view.querySelector(".table-box");
        view.classList.remove("stacked");
        const rem = parseFloat(getComputedStyle(document.documentElement).fontSize);
        if (box.clientWidth < kNarrowest * rem || box.scrollWidth > box.clientWidth) view.classList.add("stacked");
    }
    const fitAllWarnings = () => {
        for (const view of results.querySelectorAll(".result")) fitWarnings(view);
    };
    window.addEventListener("resize", fitAllWarnings);
    // A record list opened may be wider than the table was.
    results.addEventListener("toggle", (event) => fitWarnings(event.target.closest(".result")), true);

    function showResult(view, file, result) {
        appendWords(view.querySelector(".console"), result.console);
        showWarnings(view, file.name, result);
        fitWarnings(view);
        view.querySelector(".status").textContent = sentence(result, file.name);
        const download = view.querySelector(".download");
        // Status 3 and 4 leave no output, as on the command line.
        if (result.status !== 0 && result.status !== 2) return;
        const url = URL.createObjectURL(new Blob([result.output], { type: "application/octet-stream" }));
        downloadUrls.push(url);
        download.href = url;
        download.download = result.outputName;
        download.textContent = (result.status === 2 ? "Download the partial " : "Download ") + result.outputName +
            " (" + result.output.length + " bytes" + (result.status === 2 ? ", up to line " + result.run.line : "") + ")";
        download.hidden = false;
    }

    async function convertFile(file) {
        const view = template.content.firstElementChild.cloneNode(true);
        view.querySelector(".file-name").textContent = file.name;
        view.querySelector(".status").textContent = "Converting " + file.name + "...";
        results.append(view);
        progress.hidden = file.size <= (4 << 20);
        progress.value = 0;
        try {
            const bytes = new Uint8Array(await file.arrayBuffer());
            const result = await convert(file.name, bytes, (done) => { progress.value = done; }, true);
            showResult(view, file, result);
        } catch (error) {
            view.querySelector(".status").textContent = "The conversion of " + file.name + " failed: " + error.message;
        } finally {
            progress.hidden = true;
        }
    }

    // Every file picked or dropped, one after another, each with a result of its own; the
    // results of the files before go.
    let converting = Promise.resolve();
    function convertFiles(files) {
        const list = [...files];
        converting = converting.then(async () => {
            for (const url of downloadUrls.splice(0)) URL.revokeObjectURL(url);
            results.replaceChildren();
            noResult.hidden = list.length > 0;
            for (const file of list) await convertFile(file);
        });
        return converting;
    }

    picker.addEventListener("change", () => {
        if (picker.files.length > 0) convertFiles(picker.files);
    });
    dropZone.addEventListener("dragover", (event) => {
        event.preventDefault();
        dropZone.classList.add("over");
    });
    dropZone.addEventListener("dragleave", () => dropZone.classList.remove("over"));
    dropZone.addEventListener("drop", (event) => {
        event.preventDefault();
        dropZone.classList.remove("over");
        const files = event.dataTransfer.files;
        if (files.length === 0) return;
        // The file input names what was dropped, so that it never names another file.
        picker.files = files;
        convertFiles(files);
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

// The conversion's own thread. The module's code (createTresk) comes before this text in the
// same script. A request is {id, name, bytes}; the answer {id, status, output, consoleBytes,
// outputName, run, list, markedList, memory} (run: what the run came to, as data; list: the
// bytes of `tresk --list`; markedList: the same with the bytes each warning is about between
// the bytes 0x01 and 0x02; memory: the module's, in bytes), with {id, progress} messages on the
// way for a large input.
"use strict";

// A module that cannot start (one this browser cannot compile, say) fails every request at
// once, naming why, instead of leaving it unanswered.
function startModule() {
    return new Promise((resolve, reject) => {
        createTresk({ onAbort: (what) => reject(new Error("the conversion module cannot start: " + what)) })
            .then(resolve, reject);
    });
}

let treskModule = startModule();
const kProgressStep = 1 << 22;
// Around each run of bytes that a record's warning is about, in the list the module writes.
const kMarkStart = 0x01;
const kMarkEnd = 0x02;

self.onmessage = async (event) => {
    const { id, name, bytes } = event.data;
    let tresk;
    try {
        tresk = await treskModule;
    } catch (error) {
        treskModule = startModule();
        self.postMessage({ id, failure: String(error.message || error) });
        return;
    }
    let offset = 0;
    let nextProgress = kProgressStep;
    const outputBlocks = [];
    let outputSize = 0;
    let consoleBytes = new Uint8Array(0);
    let run = null;
    const listBlocks = [];
    let listSize = 0;
    tresk.treskRead = (into, room) => {
        const count = Math.min(room, bytes.length - offset);
        tresk.HEAPU8.set(bytes.subarray(offset, offset + count), into);
        offset += count;
        if (offset >= nextProgress) {
            nextProgress = offset + kProgressStep;
            self.postMessage({ id, progress: offset / bytes.length });
        }
        return count;
    };
    tresk.treskWrite = (data, size) => {
        outputBlocks.push(tresk.HEAPU8.slice(data, data + size));
        outputSize += size;
    };
    tresk.treskConsole = (data, size) => {
        consoleBytes = tresk.HEAPU8.slice(data, data + size);
    };
    tresk.treskResult = (json) => {
        run = JSON.parse(json);
    };
    tresk.treskList = (data, size) => {
        listBlocks.push(tresk.HEAPU8.slice(data, data + size));
        listSize += size;
    };
    try {
        const status = tresk.ccall("treskConvert", "number", ["string", "number"], [name, bytes.length]);
        const outputName = tresk.ccall("treskOutputName", "string", ["string"], [name]);
        // A run that fails or converts nothing leaves no output, as on the command line.
        const kept = status === 0 || status === 2;
        const output = new Uint8Array(kept ? outputSize : 0);
        let at = 0;
        for (const block of kept ? outputBlocks : []) {
            output.set(block, at);
            at += block.length;
        }
        const markedList = new Uint8Array(listSize);
        at = 0;
        for (const block of listBlocks) {
            markedList.set(block, at);
            at += block.length;
        }
        // The marks are bytes the list escapes everywhere else: without them it is the list.
        const list = markedList.filter((byte) => byte !== kMarkStart && byte !== kMarkEnd);
        const memory = tresk.HEAPU8.length;
        self.postMessage({ id, status, output, consoleBytes, outputName, run, list, markedList, memory },
                         [output.buffer, consoleBytes.buffer, list.buffer, markedList.buffer]);
    } catch (error) {
        // A module that failed may be left in any state: the next request gets a new one.
        treskModule = startModule();
        self.postMessage({ id, failure: String(error) });
    }
};

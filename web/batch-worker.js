// A batch run: the program with the file's bytes as its standard input and its standard output
// collected, as `aerocalc < file > output` runs it. Tells the page how far it has read.
/* global createAerocalc */
'use strict';

importScripts('aerocalc.js');

onmessage = function (e) {
  const input = e.data.bytes;
  let at = 0;
  const output = [];
  let size = 0;
  createAerocalc({
    aerocalcEnvironment: {},
    aerocalcStreams: {
      read: function (fd, bytes) {
        if (fd !== 0) return 0;
        const n = Math.min(bytes.length, input.length - at);
        bytes.set(input.subarray(at, at + n));
        at += n;
        postMessage({ progress: input.length > 0 ? at / input.length : 1 });
        return n;
      },
      write: function (fd, bytes) {
        if (fd === 1) {
          output.push(bytes.slice());
          size += bytes.length;
        } else {
          console.warn(new TextDecoder().decode(bytes));
        }
        return bytes.length;
      },
    },
    onExit: function (code) {
      postMessage({ done: true, code: code, size: size, output: new Blob(output, { type: 'text/plain' }) });
    },
    onAbort: function (what) { postMessage({ done: true, code: -1, error: String(what) }); },
  });
};

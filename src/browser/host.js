// The host of the browser build, as it is when nothing else is given: standard input, output and
// error are the descriptors of node (for `node aerocalc.js < in > out`), the environment is node's,
// and there is no terminal widget. The page gives its own host (Module.aerocalcHost: the widget;
// Module.aerocalcStreams: the streams of a batch run; Module.aerocalcEnvironment).
/* global Module, ENV, FS, Asyncify, ExitStatus, addOnInit, exit */

var aerocalcOnNode = typeof process === 'object' && typeof process.versions === 'object' &&
    typeof process.versions.node === 'string';

if (!Module.aerocalcHost) {
  Module.aerocalcHost = {
    hasWidget: function () { return false; },
    columns: function () { return 80; },
    rows: function () { return 25; },
    write: function () {},
    waitForInput: function () { return Promise.resolve(0); },
  };
}

// Node: the module read from beside this file (node's own fetch takes no file paths).
if (aerocalcOnNode && !Module.wasmBinary && !Module.instantiateWasm) {
  Module.wasmBinary = require('fs').readFileSync(require('path').join(__dirname, 'aerocalc.wasm'));
}

// Node's descriptors as they are, read and written in blocks.
function aerocalcNodeStreams() {
  var fs = require('fs');
  var pause = new Int32Array(new SharedArrayBuffer(4));
  return {
    read: function (fd, bytes) {
      for (;;) {
        try {
          return fs.readSync(fd, bytes, 0, bytes.length, null);
        } catch (e) {
          if (e.code === 'EOF') return 0;
          if (e.code !== 'EAGAIN') throw e;
          Atomics.wait(pause, 0, 0, 5);  // a descriptor without blocking: wait for the bytes
        }
      }
    },
    write: function (fd, bytes) {
      for (;;) {
        try {
          return fs.writeSync(fd, bytes, 0, bytes.length);
        } catch (e) {
          if (e.code !== 'EAGAIN') throw e;
          Atomics.wait(pause, 0, 0, 5);
        }
      }
    },
  };
}

// The runtime's error numbers (WASI's) of node's error codes; any other failure is an I/O error.
var aerocalcErrnoOf = {
  EACCES: 2, EAGAIN: 6, EBADF: 8, EBUSY: 10, EDEADLK: 16, EDQUOT: 19, EFBIG: 22, EINVAL: 28, EIO: 29,
  ENODEV: 43, ENOSPC: 51, ENXIO: 60, EPERM: 63, EPIPE: 64, EROFS: 69, ESPIPE: 70, ETIMEDOUT: 73, ETXTBSY: 74,
};

function aerocalcErrno(e) {
  if (e instanceof FS.ErrnoError) return e;
  return new FS.ErrnoError((e && aerocalcErrnoOf[e.code]) || aerocalcErrnoOf.EIO);
}

// Descriptors 0, 1 and 2 become the host's streams: no terminal of the runtime's own (it would
// count them as terminals whatever they are), reads and writes of whole blocks.
function aerocalcStandardStreams() {
  var io = Module.aerocalcStreams || (aerocalcOnNode ? aerocalcNodeStreams() : null);
  if (!io) return;
  [0, 1, 2].forEach(function (fd) {
    var stream = FS.getStream(fd);
    if (!stream) return;
    stream.tty = undefined;
    stream.stream_ops = {
      read: function (s, buffer, offset, length) {
        try {
          return io.read(fd, new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length));
        } catch (e) {
          throw aerocalcErrno(e);
        }
      },
      write: function (s, buffer, offset, length) {
        try {
          return io.write(fd, new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length));
        } catch (e) {
          throw aerocalcErrno(e);
        }
      },
      llseek: function () { throw new FS.ErrnoError(aerocalcErrnoOf.ESPIPE); },
    };
  });
}

Module.preRun = [].concat(Module.preRun || []);
Module.preRun.push(function () {
  // The environment: node's, or what the page gives (nothing of the runtime's own defaults).
  var env = Module.aerocalcEnvironment || (aerocalcOnNode ? process.env : {});
  ['USER', 'LOGNAME', 'PATH', 'PWD', 'HOME', 'LANG', '_'].forEach(function (name) { ENV[name] = undefined; });
  Object.keys(env).forEach(function (name) { ENV[name] = env[name]; });
  addOnInit(aerocalcStandardStreams);
  // Only main waits for keys. When it returns after a wait, the run has ended: the runtime ends
  // as after a return without one (the exit code to the host; the page hears of it).
  if (typeof Asyncify === "undefined") return;
  var rewind = Asyncify.doRewind;
  Asyncify.doRewind = function (data) {
    var result = rewind(data);
    if (!Asyncify.currData) {
      try {
        exit(result);
      } catch (e) {
        if (!(e instanceof ExitStatus)) throw e;
      }
    }
    return result;
  };
});

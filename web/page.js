// The page around the program: the terminal widget as its screen and keyboard, the buttons for the
// keys the browser keeps, the end and the run again, and batch runs of a file in a worker.
/* global Terminal, FitAddon, createAerocalc */
'use strict';

(function () {
  // The colours of the PC's text display, in the widget's ANSI order; the widget's own colours
  // (the program's end gives the screen back to them) are light grey on black.
  const theme = {
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#0000aa',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };

  const screenBox = document.getElementById('screen');
  const againButton = document.getElementById('again');
  const statusText = document.getElementById('status');
  const soundBox = document.getElementById('sound');
  const batchInput = document.getElementById('batch-file');
  const progressBar = document.getElementById('batch-progress');
  const saveLink = document.getElementById('batch-save');

  const term = new Terminal({
    scrollback: 10000,
    screenReaderMode: true,
    theme: theme,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace',
    fontSize: 16,
    cursorStyle: 'underline',
    cursorInactiveStyle: 'underline',
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(document.getElementById('terminal'));
  fit.fit();
  new ResizeObserver(function () { fit.fit(); }).observe(screenBox);

  // What the tests and the measurements read.
  const page = {
    firstPromptMs: null,       // the first prompt parsed into the widget, ms from the page's opening
    firstPromptFrameMs: null,  // and the frame that shows it
    runs: 0,
    running: false,
    waiting: false,  // the program waits for input
    exitCode: null,
    bells: 0,
    batch: null,
    term: term,
  };
  window.aerocalcPage = page;

  const encoder = new TextEncoder();
  let program = null;   // the module of the run, while it runs
  let listening = false;  // the program has reached its first wait: its entry points take input
  let queued = [];      // input that came before that
  let waiter = null;    // the program's wait for input
  let news = false;     // input came while the program was not waiting

  function wake() {
    if (waiter) {
      const resume = waiter;
      waiter = null;
      page.waiting = false;
      resume(1);
    } else {
      news = true;
    }
  }

  function deliver(item) {
    if (!program) return;
    if (!listening) {
      queued.push(item);
      return;
    }
    if (item.bytes) {
      const at = program._aerocalcKeyBuffer(item.bytes.length);
      program.HEAPU8.set(item.bytes, at);
      program._aerocalcKeyBytes(item.bytes.length);
    } else if (item.key) {
      program._aerocalcKey(item.key[0], item.key[1]);
    } else if (item.size) {
      program._aerocalcResize(item.size[0], item.size[1]);
    }
    wake();
  }

  const host = {
    hasWidget: function () { return true; },
    columns: function () { return term.cols; },
    rows: function () { return term.rows; },
    write: function (bytes) { term.write(bytes.slice()); },
    waitForInput: function () {
      if (page.firstPromptMs === null) {
        term.write('', function () {
          page.firstPromptMs = performance.now();
          requestAnimationFrame(function () { page.firstPromptFrameMs = performance.now(); });
        });
      }
      return new Promise(function (resolve) {
        waiter = resolve;
        page.waiting = true;
        if (!listening) {
          listening = true;
          const early = queued;
          queued = [];
          early.forEach(deliver);
        }
        if (news) {
          news = false;
          wake();
        }
      });
    },
  };

  // The program's module is compiled once and instantiated for every run.
  let compiled = null;
  function compileProgram() {
    if (!compiled) {
      const streaming = WebAssembly.compileStreaming
        ? WebAssembly.compileStreaming(fetch('aerocalc.wasm')) : Promise.reject(new Error('no streaming'));
      compiled = streaming.catch(function () {
        return fetch('aerocalc.wasm').then(function (r) { return r.arrayBuffer(); }).then(WebAssembly.compile);
      });
    }
    return compiled;
  }

  function ended(code) {
    program = null;
    listening = false;
    queued = [];
    waiter = null;
    news = false;
    page.waiting = false;
    page.running = false;
    page.exitCode = code;
    againButton.hidden = false;
    statusText.textContent = 'The program has ended.';
  }

  function run() {
    if (page.runs > 0) term.write('\r\n'.repeat(term.rows));  // the last run's screen into the scrollback
    page.runs += 1;
    page.running = true;
    page.exitCode = null;
    againButton.hidden = true;
    statusText.textContent = '';
    const module = {
      aerocalcHost: host,
      aerocalcEnvironment: {},
      instantiateWasm: function (imports, receive) {
        compileProgram()
          .then(function (m) { return WebAssembly.instantiate(m, imports); })
          .then(function (instance) { receive(instance); })
          .catch(function (e) { statusText.textContent = 'The program could not be loaded: ' + e; });
        return {};
      },
      onExit: function (code) { if (program === module) ended(code); },
      onAbort: function (what) { if (program === module) ended(-1); statusText.textContent = 'The program failed: ' + what; },
      print: function (text) { console.log(text); },
      printErr: function (text) { console.warn(text); },
    };
    program = module;
    createAerocalc(module);
    term.focus();
  }

  term.onData(function (data) { deliver({ bytes: encoder.encode(data) }); });
  term.onResize(function (size) { deliver({ size: [size.cols, size.rows] }); });
  // Ctrl-Break, where the keyboard has it, is a key of its own (not a byte a terminal sends).
  term.attachCustomKeyEventHandler(function (e) {
    if (e.type === 'keydown' && (e.key === 'Cancel' || (e.code === 'Pause' && e.ctrlKey))) {
      deliver({ key: [0, 0] });
      return false;
    }
    return true;
  });

  // The bell: a short flash of the screen, and a tone when asked for.
  let audio = null;
  term.onBell(function () {
    page.bells += 1;
    screenBox.classList.add('flash');
    setTimeout(function () { screenBox.classList.remove('flash'); }, 120);
    if (soundBox.checked) {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator();
      const gain = audio.createGain();
      tone.frequency.value = 800;
      gain.gain.value = 0.1;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.12);
    }
  });

  // The buttons type their keys: bytes as the widget sends them, or a PC key.
  function unescape(text) {
    return text.replace(/\\x([0-9a-fA-F]{2})/g, function (_, hex) { return String.fromCharCode(parseInt(hex, 16)); });
  }
  document.querySelectorAll('#keys button').forEach(function (button) {
    button.addEventListener('mousedown', function (e) { e.preventDefault(); });  // the focus stays on the screen
    button.addEventListener('click', function () {
      if (button.dataset.key) {
        deliver({ key: button.dataset.key.split(',').map(Number) });
      } else {
        deliver({ bytes: encoder.encode(unescape(button.dataset.bytes)) });
      }
      term.focus();
    });
  });

  againButton.addEventListener('click', run);
  document.getElementById('help-open').addEventListener('click', function () {
    document.getElementById('help').showModal();
  });

  // Batch: the file as redirected standard input of a run in a worker; its standard output saved.
  function runBatch(file) {
    progressBar.hidden = false;
    progressBar.value = 0;
    saveLink.hidden = true;
    if (saveLink.href) URL.revokeObjectURL(saveLink.href);
    statusText.textContent = 'Running ' + file.name + '…';
    page.batch = { name: file.name, done: false, progressEvents: 0 };
    file.arrayBuffer().then(function (buffer) {
      const worker = new Worker('batch-worker.js');
      worker.onmessage = function (e) {
        const m = e.data;
        if (!m.done) {
          progressBar.value = m.progress;
          page.batch.progressEvents += 1;
          return;
        }
        worker.terminate();
        progressBar.value = 1;
        page.batch.done = true;
        page.batch.exitCode = m.code;
        page.batch.size = m.size;
        if (m.error) {
          statusText.textContent = file.name + ': the run failed (' + m.error + ')';
          return;
        }
        saveLink.href = URL.createObjectURL(m.output);
        saveLink.download = file.name.replace(/\.[^.]*$/, '') + '-output.txt';
        saveLink.hidden = false;
        statusText.textContent = file.name + ': ' + m.size + ' bytes of output.';
      };
      worker.postMessage({ bytes: new Uint8Array(buffer) }, [buffer]);
    });
  }
  batchInput.addEventListener('change', function () {
    if (batchInput.files.length > 0) runBatch(batchInput.files[0]);
    batchInput.value = '';
  });
  document.addEventListener('dragover', function (e) { e.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', function () { document.body.classList.remove('dragging'); });
  document.addEventListener('drop', function (e) {
    e.preventDefault();
    document.body.classList.remove('dragging');
    if (e.dataTransfer.files.length > 0) runBatch(e.dataTransfer.files[0]);
  });

  run();
})();

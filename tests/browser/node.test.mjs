// The WebAssembly build under node, as scripts use it: node's descriptors and environment, the
// exit status, and the failures of standard output as the native program has them.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { openSync, closeSync } from 'node:fs';
import path from 'node:path';
import * as h from './harness.mjs';

const program = path.join(h.buildDir, 'aerocalc.js');
const PASS = '100\r\n20\r\n300\r\n';

function run(input, options = {}) {
  return spawnSync('node', [program, ...(options.args || [])], {
    input, env: { PATH: process.env.PATH, ...(options.env || {}) }, stdio: options.stdio, maxBuffer: 1 << 28,
  });
}

describe('the program under node', () => {
  it('takes node\'s environment: NO87= with a value prints it first', () => {
    const r = run(PASS + 'n\r\n', { env: { NO87: 'x' } });
    assert.equal(r.status, 0);
    assert.ok(r.stdout.toString('latin1').startsWith('x\r\nFuselage Length (ft) = 100\r\n'));
    assert.deepEqual(r.stdout.subarray(3), h.nativeBatch(Buffer.from(PASS + 'n\r\n')));
  });

  it('answers --version and --help as the native program does', () => {
    assert.equal(run('', { args: ['--version'] }).stdout.toString(), 'aerocalc 1.0.0\n');
    assert.match(run('', { args: ['--help'] }).stdout.toString(), /^Usage: aerocalc \[--help \| --version\]\n/);
  });

  it('ends with status 0 and says so on standard error when standard output is full', () => {
    const full = openSync('/dev/full', 'w');
    try {
      const r = run(PASS + 'n\r\n', { stdio: ['pipe', full, 'pipe'] });
      assert.equal(r.status, 0);
      assert.match(r.stderr.toString(), /^aerocalc: Device fault in module AEROCALC at address [0-9A-F]{4}:0059\n$/);
    } finally {
      closeSync(full);
    }
  });

  it('ends quietly with status 0 when its reader closes the pipe early', () => {
    const r = spawnSync('bash', ['--norc', '--noprofile', '-c', `node "${program}" | head -c 100 > /dev/null; echo "\${PIPESTATUS[0]}"`], {
      input: (PASS + 'y\r\n').repeat(20000), env: { PATH: process.env.PATH },
    });
    assert.equal(r.stdout.toString(), '0\n');
    assert.equal(r.stderr.toString(), '');
  });
});

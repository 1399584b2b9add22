'use strict';
// The add-on log, through the test add-on that links the same log code.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { probePath, tempDir } = require('./helpers');
const probe = require(probePath);

const PREFIX = /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3} (\[[EWIDV]\] )\[tid: (\d+)\] /;

// Opens a new log, runs `body`, closes the log and returns its text.
function withLog(body) {
  const file = path.join(tempDir('log'), 'test-node.log');
  assert.strictEqual(probe.openLog(file), true);
  try {
    body();
  } finally {
    probe.closeLog();
  }
  return fs.readFileSync(file, 'utf8');
}

// The messages of `text`'s lines without their prefixes.
function messages(text) {
  return text.split('\n').filter(Boolean).map((l) => l.replace(PREFIX, ''));
}

test('every level writes its tag and the thread id', () => {
  const text = withLog(() => {
    for (let level = 0; level <= 4; level++) probe.log(level, `level ${level}`);
  });
  const lines = text.split('\n').filter((l) => l.includes('level '));
  assert.deepStrictEqual(lines.map((l) => l.match(PREFIX)[1]),
    ['[E] ', '[W] ', '[I] ', '[D] ', '[V] ']);
  // The JavaScript thread of this process is the process's main thread.
  for (const line of lines) assert.strictEqual(line.match(PREFIX)[2], String(process.pid));
  assert.deepStrictEqual(messages(text), ['[CreateDstFile] internal, opened file: ' +
    text.split('opened file: ')[1].split('\n')[0], 'level 0', 'level 1', 'level 2', 'level 3',
    'level 4', '+CloseDstFile']);
});

test('a lower level drops the lines above it', () => {
  const text = withLog(() => {
    probe.setLevel(1);
    try {
      for (let level = 0; level <= 4; level++) probe.log(level, `level ${level}`);
    } finally {
      probe.setLevel(4);
    }
  });
  assert.deepStrictEqual(messages(text).filter((m) => m.startsWith('level')), ['level 0', 'level 1']);
});

test('a line is cut at 10240 octets, line feed included', async (t) => {
  for (const length of [10210, 10240, 30000]) {
    await t.test(`message of ${length}`, () => {
      const text = withLog(() => probe.log(2, 'y'.repeat(length)));
      const line = text.split('\n').find((l) => l.includes('yyy'));
      assert.strictEqual(Buffer.byteLength(line) + 1, 10240);
    });
  }
  const short = withLog(() => probe.log(2, 'y'.repeat(100)));
  assert.ok(short.includes(`${'y'.repeat(100)}\n`));
});

test('PrintHex of 20 and 200 octets', () => {
  const data = Buffer.from(Array.from({ length: 200 }, (_, i) => (i * 7 + 1) & 0xff));
  const hex = (from, to) => [...data.subarray(from, to)]
    .map((b) => `${b.toString(16).toUpperCase().padStart(2, '0')} `).join('');
  const text = withLog(() => {
    probe.printHex(data.subarray(0, 20));
    probe.printHex(data);
  });
  const rows200 = Array.from({ length: 8 }, (_, r) => `${hex(r * 16, r * 16 + 16)}\n`).join('');
  assert.ok(text.includes(`[D] `));
  assert.ok(text.includes(`] len: 20\r\n${hex(0, 16)}\n${hex(16, 20)}\n`), text);
  assert.ok(text.includes(`] len: 200\r\n${rows200}${hex(128, 136)}\n`), text);
});

test('a second file is refused while one is open; a missing folder opens none', () => {
  const dir = tempDir('second');
  const first = path.join(dir, 'a-node.log');
  assert.strictEqual(probe.openLog(first), true);
  probe.openLog(path.join(dir, 'b-node.log'));
  probe.closeLog();
  assert.strictEqual(fs.existsSync(path.join(dir, 'b-node.log')), false);
  assert.ok(fs.readFileSync(first, 'utf8').includes('[CreateDstFile] internal, open file failed'));
  assert.strictEqual(probe.openLog(path.join(dir, 'missing', 'c-node.log')), false);
  probe.log(2, 'dropped');
});

test('the tagged form writes the tag and refuses over-long lines', () => {
  const text = withLog(() => {
    probe.logTagged('Tag', 'tagged line');
    probe.logTagged('Tag', 'z'.repeat(10300));
  });
  assert.ok(text.includes('[Tag] tagged line\n'));
  assert.ok(!text.includes('zzz'));
});

test('parameters are logged with every proxy password masked', async (t) => {
  const proxy = (kind) => ({ ip: '10.0.0.1', port: 3128, username: 'u', password: `${kind}-pw` });
  const cases = [
    // [name, text, expected]
    ['all three kinds',
      JSON.stringify({ 'rtc.proxy_info': { http: proxy('http'), https: proxy('https'), socks5: proxy('socks5') } }),
      JSON.stringify({ 'rtc.proxy_info': { http: { ...proxy('http'), password: '******' },
        https: { ...proxy('https'), password: '******' }, socks5: { ...proxy('socks5'), password: '******' } } })],
    ['one kind, other keys kept',
      JSON.stringify({ a: 1, 'rtc.proxy_info': { https: proxy('https') } }),
      JSON.stringify({ a: 1, 'rtc.proxy_info': { https: { ...proxy('https'), password: '******' } } })],
    ['proxy info that is not an object', '{"rtc.proxy_info":"user:pw@host"}', '{"rtc.proxy_info":"******"}'],
    ['no proxy', '{"rtc_log_level":"1"}', '{"rtc_log_level":"1"}'],
    ["not JSON", "{\"rtc.proxy_info\": {\"http\": {\"password\": \"pw\"", "<unparsable text of 45 octets>"],
    ['not an object', '[1,2]', '<unparsable text of 5 octets>'],
    ['empty', '', ''],
  ];
  for (const [name, text, expected] of cases) {
    await t.test(name, () => {
      const masked = probe.maskParams(text);
      assert.deepStrictEqual(masked.startsWith('{') ? JSON.parse(masked) : masked,
        expected.startsWith('{') ? JSON.parse(expected) : expected);
      assert.doesNotMatch(masked, /-pw|"pw"|user:pw/);
    });
  }
});

// Fuzzes the coordination server's JSON-RPC input: batches of mutated request lines go to a real
// server process, which must answer exactly the requests that get an answer, in order, one reply
// each, never write a stack trace, always end, and never write outside its folder.
//   node coordination-rpc.mjs --server FILE [--seconds N | --runs N] [--seed S] [--findings DIR] [INPUT...]
// Each INPUT (a file of request lines, or a folder of them) is replayed as one batch first.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const options = { seconds: 0, runs: 0, seed: 1, server: '', findings: '', inputs: [] };
for (let i = 2; i < process.argv.length; i += 1) {
  const arg = process.argv[i];
  const value = () => process.argv[++i];
  if (arg === '--server') options.server = value();
  else if (arg === '--seconds') options.seconds = Number(value());
  else if (arg === '--runs') options.runs = Number(value());
  else if (arg === '--seed') options.seed = Number(value());
  else if (arg === '--findings') options.findings = value();
  else options.inputs.push(arg);
}
if (!options.server) {
  process.stderr.write('usage: coordination-rpc.mjs --server FILE [--seconds N | --runs N] [--seed S] [--findings DIR] [INPUT...]\n');
  process.exit(2);
}

// A small fast generator, so a seed names one run.
let state = (options.seed >>> 0) || 1;
function random() {
  state ^= state << 13; state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5; state >>>= 0;
  return state / 4294967296;
}
const below = (n) => Math.floor(random() * n);
const pick = (list) => list[below(list.length)];

const METHODS = ['initialize', 'initialized', 'notifications/initialized', 'ping', 'tools/list', 'tools/call',
  'resources/list', '', 'tools/CALL', '__proto__', 'constructor', 'toString'];
const TOOLS = ['peers', 'announce', 'claim_file', 'release_file', 'handoff', 'nope', '', 'constructor', '__proto__'];
const KEYS = ['id', 'method', 'params', 'name', 'arguments', 'path', 'summary', 'files', 'activity', 'protocolVersion',
  'jsonrpc', '__proto__', 'constructor', 'toString', 'valueOf', 'length'];
const STRINGS = ['', '.', '..', '../x', '../../etc/passwd', '/', '/etc/passwd', 'src/a.cpp', 'src/../src/a.cpp',
  'a\u0000b', 'line\nbreak', '# Heading', '\u2028', 'ü', '😀', 'a'.repeat(5000), '%s%n', '${x}', '\\', 'null'];

function randomValue(depth = 0) {
  switch (below(depth > 3 ? 6 : 9)) {
    case 0: return null;
    case 1: return random() < 0.5;
    case 2: return pick([0, -1, 1, 2 ** 53, 1.5, -0, 1e308]);
    case 3: return pick(STRINGS);
    case 4: return pick(METHODS);
    case 5: return pick(TOOLS);
    case 6: return Array.from({ length: below(4) }, () => randomValue(depth + 1));
    default: {
      const out = {};
      for (let i = below(4); i > 0; i -= 1) out[pick(KEYS)] = randomValue(depth + 1);
      return out;
    }
  }
}

function randomMessage() {
  const message = { jsonrpc: '2.0' };
  if (random() < 0.8) message.id = random() < 0.7 ? below(1000) : randomValue(3);
  message.method = random() < 0.85 ? pick(METHODS) : randomValue(2);
  if (message.method === 'tools/call' || random() < 0.3) {
    const args = {};
    for (let i = below(4); i > 0; i -= 1) args[pick(KEYS)] = randomValue(1);
    message.params = random() < 0.9 ? { name: random() < 0.85 ? pick(TOOLS) : randomValue(2), arguments: args }
      : randomValue(1);
  }
  return message;
}

// Structural changes to a parsed message: a node replaced, a key added or removed.
function mutateValue(value, depth = 0) {
  if (value === null || typeof value !== 'object' || depth > 4 || random() < 0.2) return randomValue(depth);
  const copy = Array.isArray(value) ? [...value] : { ...value };
  const keys = Object.keys(copy);
  const what = below(3);
  if (what === 0 || keys.length === 0) {
    if (Array.isArray(copy)) copy.push(randomValue(depth + 1)); else copy[pick(KEYS)] = randomValue(depth + 1);
  } else if (what === 1) {
    const key = pick(keys);
    if (Array.isArray(copy)) copy.splice(Number(key), 1); else delete copy[key];
  } else {
    const key = pick(keys);
    copy[key] = mutateValue(copy[key], depth + 1);
  }
  return copy;
}

// Byte changes to a line; line breaks stay out, as one line is one message.
function mutateText(line) {
  const chars = [...line];
  for (let n = 1 + below(4); n > 0; n -= 1) {
    const at = below(chars.length + 1);
    switch (below(4)) {
      case 0: chars.splice(at, 1); break;
      case 1: chars.splice(at, 0, pick(['{', '}', '"', ',', ':', '[', ']', '\\', '0', 'e', ' ', '\u0000'])); break;
      case 2: chars.length = at; break;
      default: chars.splice(at, 0, ...chars.slice(below(chars.length), below(chars.length)));
    }
  }
  return chars.join('').replace(/[\r\n]/g, ' ');
}

function randomLine(seeds) {
  const r = random();
  if (seeds.length > 0 && r < 0.6) {
    const seed = pick(seeds);
    let parsed;
    try { parsed = JSON.parse(seed); } catch { return mutateText(seed); }
    return random() < 0.75 ? JSON.stringify(mutateValue(parsed)) : mutateText(seed);
  }
  return JSON.stringify(randomMessage());
}

// What the server owes a line: null for no reply, else the reply's id (undefined: no "id" key).
function owed(line) {
  const trimmed = line.trim();
  if (!trimmed) return null;
  let message;
  try { message = JSON.parse(trimmed); } catch { return null; }
  if (message === null || typeof message !== 'object' || Array.isArray(message)) return null;
  const hasId = Object.prototype.hasOwnProperty.call(message, 'id');
  const method = message.method;
  if (method === 'initialized' || method === 'notifications/initialized') return null;
  if (!hasId && method !== 'initialize' && method !== 'tools/list' && method !== 'tools/call') return null;
  return { id: hasId ? message.id : undefined };
}

function listing(dir) {
  const out = [];
  const walk = (d, prefix) => {
    for (const name of readdirSync(d).sort()) {
      const path = join(d, name);
      out.push(prefix + name);
      if (statSync(path).isDirectory()) walk(path, `${prefix + name}/`);
    }
  };
  walk(dir, '');
  return out;
}

// Runs one batch; returns null when the server kept every promise, else what it broke.
function runBatch(lines) {
  const root = mkdtempSync(join(tmpdir(), 'coord-rpc-'));
  try {
    const repo = join(root, 'repo');
    const coord = join(root, 'coord');
    mkdirSync(repo);
    const result = spawnSync(process.execPath, [options.server], {
      input: `${lines.join('\n')}\n`,
      env: { ...process.env, CV_COORD_DIR: coord, CV_AGENT_ID: 'fuzz', CV_AGENT_LABEL: 'Fuzz', CV_REPO: repo },
      timeout: 20000,
      maxBuffer: 256 * 1024 * 1024,
    });
    if (result.error) return `the server did not end: ${result.error.message}`;
    if (result.status !== 0) return `the server exited with ${result.status} (signal ${result.signal})`;
    const stderr = result.stderr.toString();
    if (stderr) return `the server wrote to standard error: ${stderr.slice(0, 2000)}`;

    const out = result.stdout.toString();
    const replies = out === '' ? [] : out.replace(/\n$/, '').split('\n');
    const expected = lines.map(owed).filter((x) => x !== null);
    if (replies.length !== expected.length) return `${replies.length} replies for ${expected.length} owed`;
    for (let i = 0; i < replies.length; i += 1) {
      let reply;
      try { reply = JSON.parse(replies[i]); } catch { return `reply ${i} is not JSON: ${replies[i].slice(0, 200)}`; }
      if (reply === null || typeof reply !== 'object' || reply.jsonrpc !== '2.0') return `reply ${i} is no JSON-RPC reply`;
      if (('result' in reply) === ('error' in reply)) return `reply ${i} has not exactly one of result and error`;
      const hasId = Object.prototype.hasOwnProperty.call(reply, 'id');
      const want = expected[i].id;
      if (want === undefined ? hasId : JSON.stringify(reply.id) !== JSON.stringify(want)) {
        return `reply ${i} answers id ${JSON.stringify(reply.id)}, owed ${JSON.stringify(want)}`;
      }
    }
    const outside = listing(root).filter((p) => p !== 'repo' && p !== 'coord' && !p.startsWith('coord/'));
    if (outside.length > 0) return `files written outside the coordination folder: ${outside.join(', ')}`;
    return null;
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

function readInputs(paths) {
  const files = [];
  for (const path of paths) {
    if (statSync(path).isDirectory()) {
      for (const name of readdirSync(path).sort()) files.push(join(path, name));
    } else {
      files.push(path);
    }
  }
  return files.map((file) => ({ file, lines: readFileSync(file, 'utf8').split('\n').filter((l) => l !== '') }));
}

let failures = 0;
function report(lines, what, origin) {
  failures += 1;
  process.stderr.write(`finding (${origin}): ${what}\n`);
  if (options.findings) {
    mkdirSync(options.findings, { recursive: true });
    const file = join(options.findings, `crash-${failures}.jsonl`);
    writeFileSync(file, `${lines.join('\n')}\n`);
    process.stderr.write(`  kept as ${file}\n`);
  }
}

const inputs = readInputs(options.inputs);
const seeds = inputs.flatMap((input) => input.lines);
for (const input of inputs) {
  const what = runBatch(input.lines);
  if (what) report(input.lines, what, input.file);
}

const started = Date.now();
let runs = 0;
let messages = 0;
const more = () => (options.seconds > 0 ? Date.now() - started < options.seconds * 1000 : runs < options.runs);
while (more() && failures === 0) {
  const lines = Array.from({ length: 1 + below(200) }, () => randomLine(seeds));
  const what = runBatch(lines);
  runs += 1;
  messages += lines.length;
  if (what) report(lines, what, `seed ${options.seed}, batch ${runs}`);
}
const seconds = Math.max((Date.now() - started) / 1000, 0.001);
// The summary line is the sign of a clean run to scripts/fuzz.sh.
if (failures === 0) process.stdout.write(`fuzz: seed ${options.seed}, ${messages} runs in ${Math.round(seconds)} s, `
  + `${Math.round(messages / seconds)} runs/s, n/a edges (${runs} server processes, ${inputs.length} inputs replayed)\n`);
process.exit(failures > 0 ? 1 : 0);

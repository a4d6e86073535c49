// Coordination server of the default agents of one repository: MCP over stdio, one
// JSON-RPC 2.0 message per line. Only replies go to standard output. All shared state
// lives in the repository's coordination folder (CV_COORD_DIR).
import {
  appendFileSync, linkSync, lstatSync, mkdirSync, readFileSync, readdirSync,
  realpathSync, renameSync, rmSync, statSync, unlinkSync, writeFileSync,
} from 'node:fs';
import { isAbsolute, join, normalize, relative, resolve, sep } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

// Never the current folder: without its folder the server writes nothing.
const COORD = process.env.CV_COORD_DIR || '';
// The id names this agent's files: keep it to one plain file-name component.
const OWN_ID = (process.env.CV_AGENT_ID || 'unknown').toLowerCase().replace(/[^a-z0-9_-]/g, '_');
const LABEL = process.env.CV_AGENT_LABEL || 'Terminal';
const REPO = process.env.CV_REPO || '';

const LOCK_ATTEMPTS = 50;
const LOCK_STALE_MS = 10000;
const NO_PEERS = 'No other agents, claims, or handoffs recorded for this repo yet.';

const TOOLS = [
  {
    name: 'peers',
    description: 'See what other Corvane agents in this repo are doing: their announced activity, files they have claimed, and their recent handoffs. Call this before starting work.',
    inputSchema: { type: 'object', properties: {} },
  },
  {
    name: 'announce',
    description: 'Announce what you are currently working on so other agents in this repo can see it. Call it when you start or switch tasks.',
    inputSchema: {
      type: 'object',
      properties: { activity: { type: 'string', description: 'Short description of what you are working on' } },
      required: ['activity'],
    },
  },
  {
    name: 'claim_file',
    description: 'Claim a file before editing it so other agents avoid touching it. Returns a CONFLICT if another agent already holds it.',
    inputSchema: {
      type: 'object',
      properties: {
        path: { type: 'string', description: 'File path, relative to repo root or absolute' },
        summary: { type: 'string', description: 'What you are changing' },
      },
      required: ['path'],
    },
  },
  {
    name: 'release_file',
    description: 'Release a file you previously claimed once you are done editing it.',
    inputSchema: { type: 'object', properties: { path: { type: 'string' } }, required: ['path'] },
  },
  {
    name: 'handoff',
    description: 'Post a short handoff summary when you finish a task so other agents and the user know what changed.',
    inputSchema: {
      type: 'object',
      properties: { summary: { type: 'string' }, files: { type: 'array', items: { type: 'string' } } },
      required: ['summary'],
    },
  },
];

// Other users on the machine must not read or forge what the agents share.
const DIR_MODE = 0o700;
const FILE_MODE = 0o600;

function ensureDirs() {
  if (!COORD) return;
  for (const dir of [COORD, join(COORD, 'panels'), join(COORD, 'agents')]) {
    try { mkdirSync(dir, { recursive: true, mode: DIR_MODE }); } catch { /* the tool reports the failed write */ }
  }
}

// What one agent wrote becomes one line of what the others read: no line of it can pass for a
// heading or an entry of its own.
function oneLine(value) {
  return anyText(value ?? '').replace(/[\r\n\v\f\u0085\u2028\u2029]+/g, ' ');
}

function nowISO() {
  return new Date().toISOString().replace(/\.\d{3}Z$/, 'Z');
}

// Any JSON value as text; an object whose "toString" is data is shown as JSON, never thrown on.
function anyText(value) {
  try { return String(value); } catch { return JSON.stringify(value); }
}

function argText(value) {
  if (value === undefined || value === null || value === false || value === 0 || value === '') return '';
  return anyText(value);
}

// The repository path without trailing "/" ("/" stays).
function repoRoot() {
  if (!REPO) return '';
  const trimmed = REPO.replace(/\/+$/, '');
  return trimmed === '' ? '/' : trimmed;
}

function relPath(p) {
  if (!p) return '';
  const root = repoRoot();
  let absolute;
  try { absolute = resolve(root || '.', p); } catch { absolute = p; }
  if (root) {
    const prefix = root === '/' ? '/' : `${root}/`;
    if (absolute.startsWith(prefix) && absolute.length > prefix.length) return absolute.slice(prefix.length);
  }
  return p;
}

// The key of a claim: a path inside the repository, relative to it, without "..", so that one
// file has one key and no claim names a file elsewhere. Null when there is no such path.
function claimKey(p) {
  if (!p || p.includes('\0')) return null;
  const root = repoRoot();
  const absolute = isAbsolute(p) ? normalize(p) : null;
  let key;
  if (absolute !== null) {
    if (!root) return null;
    key = relative(root, absolute);
  } else {
    key = normalize(p);
  }
  key = key.replace(/\/+$/, '');
  if (key === '' || key === '.' || key === '..' || key.startsWith(`..${sep}`) || isAbsolute(key)) return null;
  return key;
}

function relAge(stamp) {
  const then = typeof stamp === 'string' ? Date.parse(stamp) : NaN;
  if (Number.isNaN(then)) return '?';
  const s = Math.max(0, Math.floor((Date.now() - then) / 1000));
  if (s < 60) return `${s}s ago`;
  if (s < 3600) return `${Math.floor(s / 60)}m ago`;
  if (s < 86400) return `${Math.floor(s / 3600)}h ago`;
  return `${Math.floor(s / 86400)}d ago`;
}

let tempCounter = 0;
// Readers never see half a file: write a temporary file in the folder, then rename.
function writeReplacing(path, text) {
  tempCounter += 1;
  const temp = `${path}.${process.pid}.${tempCounter}.tmp`;
  try {
    writeFileSync(temp, text, { mode: FILE_MODE });
    renameSync(temp, path);
  } catch (error) {
    try { rmSync(temp, { force: true }); } catch { /* nothing left to clean */ }
    throw error;
  }
}

const sleeper = new Int32Array(new SharedArrayBuffer(4));
function sleepMs(ms) {
  Atomics.wait(sleeper, 0, 0, ms);
}

function processAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === 'EPERM';
  }
}

// The claims lock is a file made whole in one step (a link to a finished temporary file), so
// it never exists without its owner. An old server's lock is a folder holding owner.json.
function inspectLock(lockPath) {
  let info;
  try { info = lstatSync(lockPath); } catch { return null; }
  let text = '';
  try {
    text = readFileSync(info.isDirectory() ? join(lockPath, 'owner.json') : lockPath, 'utf8');
  } catch { /* torn or gone: judged by age */ }
  let owner = null;
  try {
    const parsed = JSON.parse(text);
    if (parsed && Number.isInteger(parsed.pid) && typeof parsed.time === 'number') owner = parsed;
  } catch { /* no owner */ }
  return { ino: info.ino, dev: info.dev, text, owner, mtimeMs: info.mtimeMs, folder: info.isDirectory() };
}

// A lock whose owner has died, or that is older than any claim update, is left over.
function isStale(lock) {
  if (lock.owner) return !processAlive(lock.owner.pid) || Date.now() - lock.owner.time > LOCK_STALE_MS;
  return Date.now() - lock.mtimeMs > LOCK_STALE_MS;
}

function sameLock(a, b) {
  return a !== null && b !== null && a.ino === b.ino && a.dev === b.dev && a.text === b.text;
}

// Moves the lock aside and removes it only when it is still the one inspected (same inode, same
// content); a lock taken meanwhile goes back where it was, never over a newer one.
function removeStaleLock(lockPath, inspected) {
  const aside = `${lockPath}.stale-${process.pid}-${Date.now()}-${Math.random().toString(36).slice(2)}`;
  try { renameSync(lockPath, aside); } catch { return false; }
  const moved = inspectLock(aside);
  if (sameLock(moved, inspected)) {
    try { rmSync(aside, { recursive: true, force: true }); } catch { /* harmless */ }
    return true;
  }
  try {
    if (moved && moved.folder) renameSync(aside, lockPath); // an old server's live lock
    else { linkSync(aside, lockPath); unlinkSync(aside); }
  } catch {
    // A newer lock holds the name: the one moved aside has been replaced and is left for its owner.
  }
  return false;
}

function acquireLock(lockPath, token) {
  const temp = `${lockPath}.${process.pid}.${token}.tmp`;
  writeFileSync(temp, JSON.stringify({ pid: process.pid, time: Date.now(), token }), { mode: FILE_MODE, flag: 'wx' });
  try {
    linkSync(temp, lockPath);
    return true;
  } catch (error) {
    if (error.code !== 'EEXIST') throw error;
    return false;
  } finally {
    try { unlinkSync(temp); } catch { /* gone */ }
  }
}

// Releases only its own lock: one taken over as stale and replaced is not this server's to remove.
function releaseLock(lockPath, token) {
  const lock = inspectLock(lockPath);
  if (lock && lock.owner && lock.owner.token === token) removeStaleLock(lockPath, lock);
}

function withClaimsLock(work) {
  const lockPath = join(COORD, 'claims.lock');
  for (let attempt = 0; attempt < LOCK_ATTEMPTS; attempt += 1) {
    const token = `${Date.now()}-${Math.random().toString(36).slice(2)}`;
    if (acquireLock(lockPath, token)) {
      try {
        return work();
      } finally {
        releaseLock(lockPath, token);
      }
    }
    const lock = inspectLock(lockPath);
    if (lock && isStale(lock)) {
      removeStaleLock(lockPath, lock);
      continue;
    }
    sleepMs(10 + Math.floor(Math.random() * 20));
  }
  throw new Error('claims are busy, try again');
}

function readClaims() {
  let parsed;
  try {
    parsed = JSON.parse(readFileSync(join(COORD, 'claims.json'), 'utf8'));
  } catch {
    return [];
  }
  return Array.isArray(parsed) ? parsed.filter((c) => c !== null && typeof c === 'object') : [];
}

function writeClaims(claims) {
  writeReplacing(join(COORD, 'claims.json'), JSON.stringify(claims, null, 2));
}

function appendEvent(type, summary, files) {
  ensureDirs();
  const event = {
    type,
    panelId: OWN_ID,
    panelRole: LABEL,
    agentType: 'claude',
    summary: summary || '',
    files: files || [],
    timestamp: nowISO(),
  };
  try {
    appendFileSync(join(COORD, 'events.jsonl'), `${JSON.stringify(event)}\n`, { mode: FILE_MODE });
  } catch { /* the log is for the user only; the tool's own write already succeeded */ }
}

function byUpdatedAtDesc(a, b) {
  const x = typeof a.updatedAt === 'string' ? a.updatedAt : '';
  const y = typeof b.updatedAt === 'string' ? b.updatedAt : '';
  return x < y ? 1 : x > y ? -1 : 0;
}

function summarizePeers() {
  const lines = [];
  try {
    const records = [];
    for (const name of readdirSync(join(COORD, 'agents'))) {
      if (!name.endsWith('.json')) continue;
      try {
        const record = JSON.parse(readFileSync(join(COORD, 'agents', name), 'utf8'));
        if (record && typeof record === 'object' && record.agentId !== OWN_ID) records.push(record);
      } catch { /* skipped */ }
    }
    if (records.length > 0) {
      lines.push('## Other agents');
      records.sort(byUpdatedAtDesc);
      for (const r of records) {
        const activity = typeof r.activity === 'string' && r.activity !== '' ? r.activity : 'no activity set';
        lines.push(`- ${oneLine(r.label)} (${relAge(r.updatedAt)}): ${oneLine(activity)}`);
      }
    }
  } catch { /* section left out */ }

  const claims = readClaims().filter((c) => c.panelId !== OWN_ID);
  if (claims.length > 0) {
    if (lines.length > 0) lines.push('');
    lines.push('## Files claimed by others');
    claims.sort(byUpdatedAtDesc);
    for (const c of claims) {
      const tail = c.summary ? `: ${oneLine(c.summary)}` : '';
      lines.push(`- ${oneLine(c.filePath)} — ${oneLine(c.panelRole)} (${relAge(c.updatedAt)})${tail}`);
    }
  }

  try {
    const own = `panel-${OWN_ID}.md`;
    const handoffs = [];
    for (const name of readdirSync(join(COORD, 'panels'))) {
      if (!name.endsWith('.md') || name === own) continue;
      const path = join(COORD, 'panels', name);
      let mtime;
      try { mtime = statSync(path).mtimeMs; } catch { continue; }
      let text = '';
      try { text = readFileSync(path, 'utf8'); } catch { /* counts as empty */ }
      text = text.replace(/\s+/g, ' ').trim().slice(0, 220);
      if (text) handoffs.push({ mtime, text });
    }
    handoffs.sort((a, b) => b.mtime - a.mtime);
    const kept = handoffs.slice(0, 5);
    if (kept.length > 0) {
      if (lines.length > 0) lines.push('');
      lines.push('## Recent handoffs');
      for (const h of kept) lines.push(`- ${h.text}`);
    }
  } catch { /* section left out */ }

  return lines.length === 0 ? NO_PEERS : lines.join('\n');
}

function announce(args) {
  const activity = argText(args.activity).trim();
  const record = { agentId: OWN_ID, label: LABEL, repo: REPO, activity, updatedAt: nowISO() };
  writeReplacing(join(COORD, 'agents', `${OWN_ID}.json`), JSON.stringify(record, null, 2));
  appendEvent('announce', activity, []);
  return `Announced: ${activity}`;
}

function claimFile(args) {
  const given = argText(args.path);
  if (!given) return 'Error: path is required';
  const path = claimKey(given);
  if (!path) return `Error: ${oneLine(given)} is not a file inside the repository`;
  const summary = argText(args.summary);
  const conflict = withClaimsLock(() => {
    const claims = readClaims();
    const held = claims.find((c) => c.filePath === path && c.panelId !== OWN_ID);
    if (held) {
      const tail = held.summary ? `: ${oneLine(held.summary)}` : '';
      return `CONFLICT: ${path} is already claimed by ${oneLine(held.panelRole)} (${relAge(held.updatedAt)})${tail}`;
    }
    const kept = claims.filter((c) => !(c.filePath === path && c.panelId === OWN_ID));
    kept.push({ filePath: path, panelId: OWN_ID, panelRole: LABEL, agentType: 'claude', summary, updatedAt: nowISO() });
    writeClaims(kept);
    return null;
  });
  if (conflict) return conflict;
  appendEvent('claim', summary ? `${path} — ${summary}` : path, [path]);
  return `Claimed ${path}`;
}

function releaseFile(args) {
  const given = argText(args.path);
  const path = claimKey(given);
  if (!path) return `Error: ${oneLine(given)} is not a file inside the repository`;
  const removed = withClaimsLock(() => {
    const claims = readClaims();
    const kept = claims.filter((c) => !(c.filePath === path && c.panelId === OWN_ID));
    writeClaims(kept);
    return kept.length !== claims.length;
  });
  appendEvent('release', path, [path]);
  return removed ? `Released ${path}` : `No claim of yours to release on ${path}`;
}

function handoff(args) {
  const summary = argText(args.summary).trim();
  const files = Array.isArray(args.files) ? args.files.map((f) => relPath(anyText(f))) : [];
  let text = `# ${LABEL}\n${summary}`;
  if (files.length > 0) text += `\n\nFiles: ${files.join(', ')}`;
  writeReplacing(join(COORD, 'panels', `panel-${OWN_ID}.md`), `${text}\n`);
  appendEvent('handoff', summary, files);
  return 'Handoff posted.';
}

function callTool(name, args) {
  if (!COORD) return 'Error: the coordination folder is not set (CV_COORD_DIR)';
  ensureDirs();
  try {
    switch (name) {
      case 'peers': return summarizePeers();
      case 'announce': return announce(args);
      case 'claim_file': return claimFile(args);
      case 'release_file': return releaseFile(args);
      case 'handoff': return handoff(args);
      default: return `Unknown tool: ${anyText(name)}`;
    }
  } catch (error) {
    return `Error: ${error && error.message !== undefined ? error.message : anyText(error)}`;
  }
}

function reply(message, body) {
  const out = { jsonrpc: '2.0' };
  // 0 and "" are ids too.
  if (Object.prototype.hasOwnProperty.call(message, 'id')) out.id = message.id;
  Object.assign(out, body);
  process.stdout.write(`${JSON.stringify(out)}\n`);
}

function handle(message) {
  const hasId = Object.prototype.hasOwnProperty.call(message, 'id');
  const params = message.params && typeof message.params === 'object' ? message.params : {};
  switch (message.method) {
    case 'initialize': {
      const version = typeof params.protocolVersion === 'string' && params.protocolVersion !== ''
        ? params.protocolVersion : '2024-11-05';
      reply(message, {
        result: {
          protocolVersion: version,
          capabilities: { tools: { listChanged: false } },
          serverInfo: { name: 'corvane-coordination', version: '0.1.0' },
        },
      });
      return;
    }
    case 'notifications/initialized':
    case 'initialized':
      return;
    case 'ping':
      if (hasId) reply(message, { result: {} });
      return;
    case 'tools/list':
      reply(message, { result: { tools: TOOLS } });
      return;
    case 'tools/call': {
      const args = params.arguments && typeof params.arguments === 'object' ? params.arguments : {};
      const text = callTool(params.name, args);
      reply(message, { result: { content: [{ type: 'text', text }] } });
      return;
    }
    default:
      if (hasId) reply(message, { error: { code: -32601, message: `Method not found: ${anyText(message.method)}` } });
  }
}

function serve() {
  if (!COORD) process.stderr.write('coordination server: CV_COORD_DIR is not set; every tool answers an error\n');
  ensureDirs();
  const input = createInterface({ input: process.stdin, crlfDelay: Infinity });
  input.on('line', (line) => {
    const trimmed = line.trim();
    if (!trimmed) return;
    let message;
    try {
      message = JSON.parse(trimmed);
    } catch {
      return;
    }
    if (message === null || typeof message !== 'object' || Array.isArray(message)) return;
    try {
      handle(message);
    } catch (error) {
      process.stderr.write(`coordination server: ${error && error.stack ? error.stack : anyText(error)}\n`);
      // The client still gets its one answer.
      if (Object.prototype.hasOwnProperty.call(message, 'id')) reply(message, { error: { code: -32603, message: 'Internal error' } });
    }
  });
  // At the end of input the process ends by itself once the last reply is out.
  input.on('close', () => { process.exitCode = 0; });
}

// Imported (by tests) it only lends its functions; run by node it serves.
export { claimKey, inspectLock, removeStaleLock, withClaimsLock, oneLine };
if (process.argv[1] && realpathSync(process.argv[1]) === realpathSync(fileURLToPath(import.meta.url))) serve();

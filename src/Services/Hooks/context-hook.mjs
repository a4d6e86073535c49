// Context hook: before a prompt reaches the agent, hands it the repository's best-matching
// knowledge notes (.claude/docs, rules, patterns). Prints nothing when nothing matches;
// always ends with status 0.
import {
  closeSync, constants, fstatSync, lstatSync, openSync, readFileSync, readSync, readdirSync, realpathSync,
} from 'node:fs';
import { join, sep } from 'node:path';

const STOP_WORDS = new Set([
  'the', 'a', 'an', 'is', 'are', 'was', 'were', 'i', 'you', 'we', 'it', 'to', 'in', 'of', 'and', 'or',
  'for', 'with', 'on', 'at', 'by', 'not', 'that', 'this', 'be', 'do', 'use', 'ja', 'jag', 'du', 'vi',
  'den', 'det', 'en', 'ett', 'och', 'att', 'som', 'kan', 'ska', 'vill', 'har', 'med', 'fran',
]);
const FOLDERS = [['docs', ''], ['rules', ' [rule]'], ['patterns', ' [pattern]']];
const HEAD = '=== Knowledge Base Context ===';
const TAIL = '=== End Knowledge Base ===';
const BUDGET = 2000;
// Only a note's first 500 characters are used: no more than this is ever read of one.
const READ_CAP = 4096;

function words(text) {
  return new Set(text.toLowerCase().split(/[^a-z0-9]+/).filter((w) => w.length >= 3 && !STOP_WORDS.has(w)));
}

// A repository's notes are outside input: a regular file whose real path stays inside the
// working folder, read up to a cap without waiting on a FIFO; links to folders are not followed.
function readNote(path, root) {
  let real;
  try {
    real = realpathSync(path);
  } catch {
    return null;
  }
  if (!real.startsWith(root + sep) || !lstatSync(real).isFile()) return null;
  const fd = openSync(real, constants.O_RDONLY | constants.O_NOFOLLOW | constants.O_NONBLOCK);
  try {
    if (!fstatSync(fd).isFile()) return null;
    const buffer = Buffer.alloc(READ_CAP);
    let used = 0;
    while (used < READ_CAP) {
      const got = readSync(fd, buffer, used, READ_CAP - used, null);
      if (got === 0) break;
      used += got;
    }
    return buffer.subarray(0, used).toString('utf8');
  } finally {
    closeSync(fd);
  }
}

function notesIn(folder, root, tag, out) {
  let entries;
  try {
    entries = readdirSync(folder, { withFileTypes: true });
  } catch {
    return;
  }
  for (const entry of entries) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) {
      notesIn(path, root, tag, out);
    } else if (entry.name.endsWith('.md') && (entry.isFile() || entry.isSymbolicLink())) {
      try {
        const content = readNote(path, root);
        if (content !== null) out.push({ name: entry.name.slice(0, -3), tag, content });
      } catch {
        // unreadable: skipped
      }
    }
  }
}

function main() {
  let prompt = '';
  let cwd = process.cwd();
  try {
    const input = JSON.parse(readFileSync(0, 'utf8'));
    if (typeof input?.prompt === 'string') prompt = input.prompt;
    if (typeof input?.cwd === 'string') cwd = input.cwd;
  } catch {
    // no prompt
  }
  const promptWords = words(prompt);
  if (promptWords.size === 0) return;

  let root;
  try {
    root = realpathSync(cwd);
  } catch {
    return;
  }
  const notes = [];
  for (const [folder, tag] of FOLDERS) notesIn(join(root, '.claude', folder), root, tag, notes);

  const scored = [];
  for (const note of notes) {
    const noteWords = new Set([...words(note.name), ...words(note.content.slice(0, 500))]);
    if (noteWords.size === 0) continue;
    let shared = 0;
    for (const w of noteWords) if (promptWords.has(w)) shared += 1;
    const score = shared / noteWords.size;
    if (score > 0.15) scored.push({ note, score });
  }
  scored.sort((a, b) => b.score - a.score); // stable: equal scores keep their order
  const best = scored.slice(0, 3);
  if (best.length === 0) return;

  const lines = [HEAD];
  let used = HEAD.length;
  for (const { note } of best) {
    const snippet = `## ${note.name}${note.tag}\n${note.content.slice(0, 500)}`;
    if (used + snippet.length > BUDGET) break;
    lines.push(snippet);
    used += snippet.length;
  }
  lines.push(TAIL);
  process.stdout.write(JSON.stringify({
    hookSpecificOutput: { hookEventName: 'UserPromptSubmit', additionalContext: lines.join('\n') },
  }));
}

try {
  main();
} catch {
  // never in the agent's way
}
process.exitCode = 0;

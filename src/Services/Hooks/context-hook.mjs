// Context hook: before a prompt reaches the agent, hands it the repository's best-matching
// knowledge notes (.claude/docs, rules, patterns). Prints nothing when nothing matches;
// always ends with status 0.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

const STOP_WORDS = new Set([
  'the', 'a', 'an', 'is', 'are', 'was', 'were', 'i', 'you', 'we', 'it', 'to', 'in', 'of', 'and', 'or',
  'for', 'with', 'on', 'at', 'by', 'not', 'that', 'this', 'be', 'do', 'use', 'ja', 'jag', 'du', 'vi',
  'den', 'det', 'en', 'ett', 'och', 'att', 'som', 'kan', 'ska', 'vill', 'har', 'med', 'fran',
]);
const FOLDERS = [['docs', ''], ['rules', ' [rule]'], ['patterns', ' [pattern]']];
const HEAD = '=== Knowledge Base Context ===';
const TAIL = '=== End Knowledge Base ===';
const BUDGET = 2000;

function words(text) {
  return new Set(text.toLowerCase().split(/[^a-z0-9]+/).filter((w) => w.length >= 3 && !STOP_WORDS.has(w)));
}

function notesIn(folder, tag, out) {
  let entries;
  try {
    entries = readdirSync(folder, { withFileTypes: true });
  } catch {
    return;
  }
  for (const entry of entries) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) {
      notesIn(path, tag, out);
    } else if (entry.name.endsWith('.md')) {
      try {
        out.push({ name: entry.name.slice(0, -3), tag, content: readFileSync(path, 'utf8') });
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

  const notes = [];
  for (const [folder, tag] of FOLDERS) notesIn(join(cwd, '.claude', folder), tag, notes);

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

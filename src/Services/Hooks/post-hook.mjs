// Tool-activity recorder: one line per tool call start ("PreToolUse") and end ("PostToolUse")
// in the repository's coordination folder. Writes nothing to standard output; always ends
// with status 0.
import { appendFileSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const SUMMARY_KEYS = ['command', 'file_path', 'path', 'pattern', 'url'];

function summarise(toolInput) {
  if (toolInput === null || typeof toolInput !== 'object') return '';
  if (!Array.isArray(toolInput)) {
    for (const key of SUMMARY_KEYS) {
      if (typeof toolInput[key] === 'string') return toolInput[key].slice(0, 200);
    }
  }
  return JSON.stringify(toolInput).slice(0, 160);
}

function main() {
  const agentId = (process.argv[2] || 'unknown').toLowerCase();
  const folder = process.argv[3] || '';
  const phase = process.argv[4] === 'start' ? 'start' : 'end';
  const raw = readFileSync(0, 'utf8');
  if (!folder) return;
  const input = JSON.parse(raw);
  const tool = typeof input?.tool_name === 'string' && input.tool_name !== '' ? input.tool_name : 'unknown';
  const record = {
    agentId,
    tool,
    summary: summarise(input?.tool_input),
    ts: new Date().toISOString().replace(/\.\d+Z$/, 'Z'),
    phase,
  };
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  // It holds command texts: for the user's eyes only.
  appendFileSync(join(folder, 'tool-activity.jsonl'), `${JSON.stringify(record)}\n`, { mode: 0o600 });
}

try {
  main();
} catch {
  // never in the agent's way
}
process.exitCode = 0;

// Writes the emoji shortcode table (name -> emoji, UTF-8) as C++ initialisers, from the pinned
// gemoji package in node_modules. Usage: node emoji-table.mjs <gemoji index.js> <output>
import {writeFileSync} from 'node:fs'
import {pathToFileURL} from 'node:url'

const [source, output] = process.argv.slice(2)
const {gemoji} = await import(pathToFileURL(source).href)
const hex = (text) => [...Buffer.from(text, 'utf8')].map((b) => '\\x' + b.toString(16).padStart(2, '0')).join('')
const rows = []
const seen = new Set()
for (const entry of gemoji) {
  for (const name of entry.names) {
    if (seen.has(name) || !/^[a-z0-9_+-]+$/.test(name)) continue
    seen.add(name)
    rows.push(`{"${name}", "${hex(entry.emoji)}"},`)
  }
}
writeFileSync(output, '// Generated from gemoji by scripts/emoji-table.mjs.\n' + rows.join('\n') + '\n')

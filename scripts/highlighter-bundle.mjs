// Builds the syntax highlighter's helper: highlight.js core and the grammars the editor uses,
// each wrapped as a CommonJS module, followed by our stdio protocol loop. One self-contained
// file, so the program writes a single script to its data folder.
// Usage: node highlighter-bundle.mjs <highlight.js folder> <protocol script> <output>
import { readFileSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';

const [hljsDir, protocolScript, output] = process.argv.slice(2);
const languages = [
  'javascript', 'typescript', 'xml', 'css', 'scss', 'less', 'json', 'graphql', 'swift', 'objectivec', 'c', 'cpp',
  'rust', 'go', 'd', 'nim', 'java', 'kotlin', 'scala', 'groovy', 'clojure', 'csharp', 'fsharp', 'vbnet', 'python',
  'ruby', 'php', 'perl', 'lua', 'r', 'julia', 'elixir', 'erlang', 'haskell', 'ocaml', 'lisp', 'scheme', 'tcl', 'bash',
  'powershell', 'dos', 'yaml', 'ini', 'plaintext', 'markdown', 'latex', 'asciidoc', 'sql', 'pgsql', 'dockerfile',
  'nix', 'cmake', 'makefile', 'diff', 'protobuf', 'thrift', 'wasm', 'x86asm', 'verilog', 'vhdl', 'dart',
];

const wrap = (source) => `(function () { const module = { exports: {} }; const exports = module.exports;\n${source}\nreturn module.exports; })()`;
let out = "'use strict';\n";
out += `const hljs = ${wrap(readFileSync(join(hljsDir, 'lib', 'core.js'), 'utf8'))};\n`;
for (const name of languages) {
  const file = join(hljsDir, 'lib', 'languages', `${name}.js`);
  if (!existsSync(file)) throw new Error(`grammar missing: ${name}`);
  out += `hljs.registerLanguage(${JSON.stringify(name)}, ${wrap(readFileSync(file, 'utf8'))});\n`;
}
out += readFileSync(protocolScript, 'utf8');
writeFileSync(output, out);

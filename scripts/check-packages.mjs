// Fails when the configure of a build folder used a file that a fresh Debian
// machine would not have after installing scripts/debian-packages.txt: every
// CMake file the configure read, every pkg-config file (with what it requires)
// and every tool or library it found must belong to a listed package or to one
// that a listed package depends on (what apt installs with it).
//
//   node scripts/check-packages.mjs <build folder>
//
// The folder must have been configured after scripts/setup.sh wrote the
// CMake file-API queries (cmakeFiles, codemodel) into .cmake/api/v1/query.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, realpathSync } from 'node:fs';
import path from 'node:path';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const buildDir = path.resolve(process.argv[2] ?? path.join(root, 'build'));
const listFile = process.env.CORVANE_PACKAGE_LIST ?? path.join(root, 'scripts/debian-packages.txt');

function fail(message) {
  console.error(`check-packages: ${message}`);
  process.exit(1);
}

// Files outside the system folders are ours (sources, build folder, node_modules).
const isSystemFile = (p) => p.startsWith('/usr/') || p.startsWith('/lib/') || p.startsWith('/etc/');

function fileApiReply() {
  const replyDir = path.join(buildDir, '.cmake/api/v1/reply');
  if (!existsSync(replyDir)) fail(`${buildDir} has no CMake file-API reply; configure it with scripts/setup.sh first`);
  const index = readdirSync(replyDir).filter((f) => f.startsWith('index-')).sort().pop();
  if (!index) fail(`no CMake file-API index in ${replyDir}`);
  return { ...JSON.parse(readFileSync(path.join(replyDir, index), 'utf8')), dir: replyDir };
}

function cmakeInputs(reply) {
  const replyDir = reply.dir;
  const entry = reply.objects.find((o) => o.kind === 'cmakeFiles');
  if (!entry) fail('the CMake file-API reply holds no list of CMake files');
  const files = JSON.parse(readFileSync(path.join(replyDir, entry.jsonFile), 'utf8'));
  return files.inputs.map((i) => (path.isAbsolute(i.path) ? i.path : path.join(files.paths.source, i.path)));
}

function cacheEntries() {
  const cache = readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8');
  const entries = [];
  for (const line of cache.split('\n')) {
    const m = /^([^#/][^:=]*):([A-Z]+)=(.*)$/.exec(line);
    if (m) entries.push({ name: m[1], type: m[2], value: m[3] });
  }
  return entries;
}

// Modules named in pkg_check_modules calls, then everything they require.
function pkgConfigFiles(entries) {
  const keywords = new Set(['REQUIRED', 'QUIET', 'IMPORTED_TARGET', 'GLOBAL', 'NO_CMAKE_PATH', 'NO_CMAKE_ENVIRONMENT_PATH']);
  const queue = [];
  for (const e of entries) {
    if (!e.name.startsWith('__pkg_config_arguments_')) continue;
    for (const arg of e.value.split(';'))
      if (arg && !keywords.has(arg)) queue.push(arg.split(/[<>=\s]/)[0]);
  }
  const seen = new Set();
  const files = [];
  const pkgConfig = (...args) => spawnSync('pkg-config', args, { encoding: 'utf8' });
  while (queue.length) {
    const module = queue.shift();
    if (!module || seen.has(module)) continue;
    seen.add(module);
    const found = pkgConfig('--path', module);
    // An optional module that is absent was not used.
    if (found.status !== 0) continue;
    files.push(found.stdout.trim());
    for (const flag of ['--print-requires', '--print-requires-private']) {
      const r = pkgConfig(flag, module);
      for (const line of r.stdout.split('\n')) queue.push(line.trim().split(/[<>=\s]/)[0]);
    }
  }
  return files;
}

// The build tools the configure chose, and every library our targets link.
function toolsAndLibraries(entries, reply) {
  const tools = new Set(['CMAKE_CXX_COMPILER', 'CMAKE_MAKE_PROGRAM', 'PKG_CONFIG_EXECUTABLE', 'CCACHE_PROGRAM']);
  const files = entries.filter((e) => tools.has(e.name) && e.type === 'FILEPATH').map((e) => e.value);
  const codemodel = reply.objects.find((o) => o.kind === 'codemodel');
  if (!codemodel) fail('the CMake file-API reply holds no code model');
  const model = JSON.parse(readFileSync(path.join(reply.dir, codemodel.jsonFile), 'utf8'));
  for (const config of model.configurations) {
    for (const t of config.targets) {
      const target = JSON.parse(readFileSync(path.join(reply.dir, t.jsonFile), 'utf8'));
      for (const f of target.link?.commandFragments ?? [])
        if (f.role === 'libraries' && path.isAbsolute(f.fragment)) files.push(f.fragment);
    }
  }
  return files.filter((f) => isSystemFile(f) && existsSync(f));
}

// Maps each file to the packages that own it; links such as those of
// update-alternatives are also looked up as the file they lead to.
function owners(files) {
  const unique = [...new Set(files)];
  const real = new Map(unique.map((f) => [f, realpathSync(f)]));
  // One query: dpkg reads its whole file database each time.
  const r = spawnSync('dpkg-query', ['-S', ...new Set([...unique, ...real.values()])], {
    encoding: 'utf8',
    maxBuffer: 64 << 20,
  });
  const owner = new Map();
  for (const line of r.stdout.split('\n')) {
    if (line.startsWith('diversion by ')) continue;
    const m = /^([^:]+(?::[a-z0-9_-]+)?(?:, [^:]+(?::[a-z0-9_-]+)?)*): (\/.*)$/.exec(line);
    if (m) owner.set(m[2], m[1].split(', ').map((p) => p.replace(/:[a-z0-9_-]+$/, '')));
  }
  return new Map(unique.map((f) => [f, owner.get(f) ?? owner.get(real.get(f)) ?? null]));
}

function listedPackages() {
  return readFileSync(listFile, 'utf8')
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l && !l.startsWith('#'));
}

// Installed packages reachable from the listed ones through Depends and
// Pre-Depends, as apt installs them with --no-install-recommends.
function dependencyClosure(listed) {
  const out = execFileSync('dpkg-query', ['-W', '-f', '${Package}\t${db:Status-Abbrev}\t${Provides}\t${Depends}, ${Pre-Depends}\n'], {
    encoding: 'utf8',
    maxBuffer: 64 << 20,
  });
  const depends = new Map();
  const providers = new Map();
  const names = (field) => field.split(',').map((s) => s.trim().split(/[\s(:]/)[0]).filter(Boolean);
  for (const line of out.split('\n')) {
    const [pkg, status, provides, deps] = line.split('\t');
    if (!pkg || !status?.startsWith('ii')) continue;
    depends.set(pkg, deps ?? '');
    for (const v of names(provides ?? '')) providers.set(v, [...(providers.get(v) ?? []), pkg]);
  }
  const installed = (name) => (depends.has(name) ? [name] : providers.get(name) ?? []);
  const closure = new Set();
  const queue = [...listed];
  while (queue.length) {
    const pkg = queue.shift();
    if (closure.has(pkg)) continue;
    closure.add(pkg);
    for (const clause of (depends.get(pkg) ?? '').split(',')) {
      // One alternative is enough: take the ones actually installed.
      for (const alt of clause.split('|')) {
        const name = alt.trim().split(/[\s(:]/)[0];
        if (name) queue.push(...installed(name));
      }
    }
  }
  return closure;
}

const entries = cacheEntries();
const reply = fileApiReply();
const files = [...new Set([...cmakeInputs(reply), ...pkgConfigFiles(entries), ...toolsAndLibraries(entries, reply)])].filter(isSystemFile);
const listed = listedPackages();
const closure = dependencyClosure(listed);
const missing = new Map();
const unowned = [];
for (const [file, pkgs] of owners(files)) {
  if (!pkgs) {
    unowned.push(file);
    continue;
  }
  if (pkgs.some((p) => closure.has(p))) continue;
  for (const p of pkgs) missing.set(p, [...(missing.get(p) ?? []), file]);
}
for (const f of unowned) console.warn(`check-packages: ${f} belongs to no Debian package (installed by hand?)`);
if (missing.size) {
  console.error(`check-packages: the configure used files of packages missing from ${listFile}:`);
  for (const [pkg, used] of missing) console.error(`  ${pkg}  (e.g. ${used[0]})`);
  process.exit(1);
}
console.log(`check-packages: ${files.length} files used by the configure all come from listed packages or their dependencies`);

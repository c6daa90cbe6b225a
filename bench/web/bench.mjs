// meshpeek's web bench: the module's size and ready time, the warm .glb
// conversion in headless Chromium against native meshpeek-gltf on one thread
// and against three.js's TDSLoader building its scene in the same browser,
// and the memory a conversion takes. Prints a Markdown report (the figures
// of docs/benchmarks.md) and writes it to OUT/bench-results.md.
//
//   node bench/web/bench.mjs build/web [--reps N] [--only FILE]...   (scripts/web.sh bench)
import { spawnSync } from 'node:child_process';
import { cpSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

import { serve } from '../../web/test/static_server.mjs';

const args = process.argv.slice(2);
const out = resolve(args[0] || 'build/web');
const reps = Number(args.includes('--reps') ? args[args.indexOf('--reps') + 1] : 3);
const only = args.flatMap((a, i) => (args[i - 1] === '--only' ? [a] : []));
const benchDir = new URL('.', import.meta.url).pathname;
// key_heavy.3ds is left out by default: its .glb (about 200 MB, the
// animation at its sample budget) takes seconds a call and gigabytes of
// the browser's memory over the runs.
const files = (only.length ? only : ['typical.3ds', 'many_objects_1of10.3ds', 'many_objects_1of3.3ds', 'many_objects.3ds',
                                     'key_heavy_1of10.3ds', 'key_heavy_1of3.3ds', 'mesh_heavy.3ds']);
const require = createRequire(join(out, 'node_modules', 'x.js'));
const { chromium } = require('playwright-core');
const lines = [];
const say = (line = '') => { lines.push(line); console.log(line); };
const ms = (v) => (typeof v === 'number' ? v.toFixed(v < 10 ? 2 : 1) : String(v));
const mb = (bytes) => (bytes / 1048576).toFixed(1);

// The module's size as a browser fetches it.
const wasm = readFileSync(join(out, 'npm/meshpeek.wasm'));
const glue = Buffer.concat([readFileSync(join(out, 'npm/meshpeek.mjs')), readFileSync(join(out, 'npm/index.js'))]);
const gz = (b) => gzipSync(b, { level: 9 }).length;
say('## Module');
say();
say('| | bytes | gzipped |');
say('|---|---:|---:|');
say(`| meshpeek.wasm | ${wasm.length} | ${gz(wasm)} |`);
say(`| meshpeek.mjs + index.js | ${glue.length} | ${gz(glue)} |`);
say(`| together | ${wasm.length + glue.length} | ${gz(wasm) + gz(glue)} |`);

// Native meshpeek-gltf on one thread: its own timings (load, conversion,
// writing) of the best of `reps` runs, and the whole process.
function nativeRun(file) {
  let best = Infinity, wall = Infinity;
  for (let i = 0; i < reps; ++i) {
    const t = process.hrtime.bigint();
    const run = spawnSync(join(out, 'native/tools/meshpeek-gltf/meshpeek-gltf'),
                          ['--threads', '1', '--quiet', '--timings', join(out, 'bench-files', file), '-o', join(out, 'bench.glb')]);
    wall = Math.min(wall, Number(process.hrtime.bigint() - t) / 1e6);
    const m = /load ([\d.]+) ms, conversion ([\d.]+) ms, writing ([\d.]+) ms/.exec(run.stderr.toString());
    if (m) best = Math.min(best, Number(m[1]) + Number(m[2]) + Number(m[3]));
  }
  rmSync(join(out, 'bench.glb'), { force: true });
  return { inside: best, wall };
}

// The memory of one call: a fresh module's heap high-water mark after it
// (the module's own allocator), beside the file's size, and what the call
// handed out into JavaScript memory (the .glb; the scene's one ArrayBuffer);
// and the time it took in Node.js.
async function memoryOf(file, kind) {
  const { createMeshpeek } = await import(pathToFileURL(join(out, 'npm/index.js')));
  const bytes = readFileSync(join(out, 'bench-files', file));
  const mp = await createMeshpeek();
  const start = mp.memory().peak;
  const t = performance.now();
  let handed = 0;
  if (kind === 'load') {
    const scene = mp.load(bytes, { name: file, whole: true }).scene;
    handed = scene && scene.objects.length ? scene.objects[0].positions.buffer.byteLength : 0;
  } else if (kind === 'toParts') {
    const document = mp.toParts(bytes, { name: file }).document;
    handed = document ? document.bin.buffer.byteLength : 0;
  } else {
    const glb = mp.toGlb(bytes, { name: file }).glb;
    handed = glb ? glb.length : 0;
  }
  const time = performance.now() - t;
  return { start, heap: mp.memory().peak, handed, size: bytes.length, time };
}

// The bench page: the npm package, three.js and its TDSLoader, and the bench files.
const site = join(out, 'bench-site');
rmSync(site, { recursive: true, force: true });
mkdirSync(site, { recursive: true });
cpSync(join(benchDir, 'bench.html'), join(site, 'index.html'));
cpSync(join(out, 'npm'), join(site, 'meshpeek'), { recursive: true });
cpSync(join(out, 'site/vendor'), join(site, 'vendor'), { recursive: true });
cpSync(join(out, 'node_modules/three/examples/jsm/loaders/TDSLoader.js'), join(site, 'TDSLoader.js'));
symlinkSync(join(out, 'bench-files'), join(site, 'files'));

const server = await serve(site);
const browser = await chromium.launch({ executablePath: process.env.MESHPEEK_CHROMIUM || '/usr/bin/chromium',
                                        args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox',
                                               '--js-flags=--max-old-space-size=8192'] });
const page = await browser.newPage();
page.setDefaultTimeout(0);
await page.goto(server.url);
await page.waitForFunction(() => typeof window.runBench === 'function');
const readyRuns = [];
for (let i = 0; i < 5; ++i) {
  await page.reload();
  await page.waitForFunction(() => typeof window.runBench === 'function');
  readyRuns.push((await page.evaluate(() => window.runBench([], 1, false))).ready);
}
say();
say('## Ready time');
say();
say(`createMeshpeek() in Chromium, fetch and compile included: ${ms(Math.min(...readyRuns))} ms least, ` +
    `${ms(readyRuns.sort((a, b) => a - b)[2])} ms median of 5 loads of the page.`);

say();
say('## Conversion to .glb (warm, least of ' + reps + ' runs), ms');
say();
say('| file | MB | native 1 thread | browser toGlb | ratio | MeshpeekLoader (mesh pose) | toGlb + GLTFLoader | three TDSLoader.parse | TDSLoader / MeshpeekLoader | meshes: ours, TDSLoader\'s |');
say('|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|');
const memory = [];
for (const file of files) {
  const n = nativeRun(file);
  let r;
  try {
    r = (await page.evaluate(([f, reps]) => window.runBench([f], reps, true), [file, reps])).results[0];
  } catch (error) {
    say(`| ${file} | | ${ms(n.inside)} | ${String(error).split('\n')[0]} | | | | |`);
    await page.reload();
    continue;
  }
  const tds = typeof r.tds === 'number' ? ms(r.tds) : r.tds;
  const vs = typeof r.tds === 'number' ? (r.tds / r.withThree).toFixed(2) : '';
  say(`| ${file} | ${mb(r.size)} | ${ms(n.inside)} | ${ms(r.toGlb)} | ${(r.toGlb / n.inside).toFixed(2)} | ` +
      `${ms(r.withThree)} | ${ms(r.withGltfLoader)} | ${tds} | ${vs} | ${r.ourMeshes}, ${r.tdsMeshes} |`);
  await page.reload();
  await page.waitForFunction(() => typeof window.runBench === 'function');
}
await browser.close();
await server.close();

say();
const handedOut = { load: 'the scene\'s arrays (with `whole`) are then one ArrayBuffer beside it',
                    toGlb: 'the .glb is then one JavaScript buffer beside it',
                    toParts: 'the document\'s arrays and tables are then one ArrayBuffer beside it' };
for (const kind of ['toGlb', 'toParts', 'load']) {
  say();
  say(`## Memory of one ${kind} (Node.js, a fresh module per file)`);
  say();
  say(`The heap's high-water mark (what the module's allocator held at most), before and after the call; ${handedOut[kind]}.`);
  say();
  say(`| file | MB | peak before, MB | peak after, MB | peak / file | ${kind === 'toGlb' ? '.glb' : 'arrays'} MB | (peak + it) / file | cold time, ms |`);
  say('|---|---:|---:|---:|---:|---:|---:|---:|');
  for (const file of files) {
    const m = await memoryOf(file, kind);
    say(`| ${file} | ${mb(m.size)} | ${mb(m.start)} | ${mb(m.heap)} | ${(m.heap / m.size).toFixed(2)} | ${mb(m.handed)} | ` +
        `${((m.heap + m.handed) / m.size).toFixed(2)} | ${ms(m.time)} |`);
  }
}
writeFileSync(join(out, 'bench-results.md'), lines.join('\n') + '\n');

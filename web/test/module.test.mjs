// The WebAssembly module under Node.js against the native tools: the same
// debug log byte for byte, the same meshpeek-json document, a .glb equal to
// meshpeek-gltf's within a tolerance and valid for the Khronos validator;
// the bench files' logs against their recorded checksums; errors as data;
// memory given back after every call.
//
// Run by scripts/web.sh test, which sets:
//   MESHPEEK_NPM          the built npm package (build/web/npm)
//   MESHPEEK_NATIVE       the native build (driver/meshpeek, tools/meshpeek-json/..., tools/meshpeek-gltf/...)
//   MESHPEEK_BENCH_FILES  the bench generator's files (empty: that test is skipped)
//   MESHPEEK_VALIDATOR    the gltf-validator package folder
//   MESHPEEK_MODULES      the pinned npm packages with the package among them (its three.js loader)
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { after, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { fnv1a64 } from './fnv.mjs';
import { compareGlb, compareValues, parseGlb } from './glb_compare.mjs';

const root = join(dirname(new URL(import.meta.url).pathname), '..', '..');
const npm = resolve(process.env.MESHPEEK_NPM || join(root, 'build/web/npm'));
const native = resolve(process.env.MESHPEEK_NATIVE || join(root, 'build/web/native'));
const benchFiles = process.env.MESHPEEK_BENCH_FILES ? resolve(process.env.MESHPEEK_BENCH_FILES) : '';
const validatorPath = resolve(process.env.MESHPEEK_VALIDATOR || join(root, 'build/web/node_modules/gltf-validator'));
const { createMeshpeek } = await import(pathToFileURL(join(npm, 'index.js')));
const mp = await createMeshpeek();

const tool = (path) => join(native, path);
const MESHPEEK = tool('driver/meshpeek'), MESHPEEK_JSON = tool('tools/meshpeek-json/meshpeek-json'),
      MESHPEEK_GLTF = tool('tools/meshpeek-gltf/meshpeek-gltf');

// The files every comparison runs on: the samples, the real files of
// Debian's assimp-testmodels when installed, and damaged and foreign files
// made here from the samples (each in a folder of its own, beside its textures).
const work = mkdtempSync(join(tmpdir(), 'meshpeek-web-'));
after(() => rmSync(work, { recursive: true, force: true }));
function fixtures() {
  const list = [];
  // Copies: the native meshpeek writes its log in the file's folder.
  const samples = join(work, 'samples');
  cpSync(join(root, 'samples'), samples, { recursive: true });
  for (const f of readdirSync(samples).filter((f) => /\.3ds$/i.test(f))) list.push(join(samples, f));
  const real = '/usr/share/assimp/models/3DS';
  if (existsSync(real)) {
    const copy = join(work, 'assimp');
    cpSync(real, copy, { recursive: true });
    for (const f of readdirSync(copy).filter((f) => /\.3ds$/i.test(f))) list.push(join(copy, f));
  }
  const made = join(work, 'made');
  cpSync(join(root, 'samples'), made, { recursive: true });
  const scene = readFileSync(join(root, 'samples/scene.3ds'));
  const madeFiles = {
    'truncated.3ds': scene.subarray(0, Math.floor(scene.length * 0.6)),
    'picture.png': Buffer.from('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489', 'hex'),
    'empty.3ds': Buffer.alloc(0),
    'main_only.3ds': Buffer.from([0x4d, 0x4d, 6, 0, 0, 0]),
    'cut_header.3ds': scene.subarray(0, 9),
  };
  for (const [name, bytes] of Object.entries(madeFiles)) {
    writeFileSync(join(made, name), bytes);
    list.push(join(made, name));
  }
  return list;
}
const files = fixtures();

// What the native program prints, run in the file's folder on its bare name.
function runNative(program, args, cwd) {
  const run = spawnSync(program, args, { cwd, maxBuffer: 1 << 30 });
  assert.ok(run.error === undefined, `${program}: ${run.error}`);
  return run;
}

// The image files beside a model, by name, for the module's in-memory folder.
function besideFiles(path) {
  const folder = dirname(path);
  const files = {};
  for (const f of readdirSync(folder).filter((f) => /\.(png|jpe?g|bmp|tga|gif)$/i.test(f)))
    files[f] = readFileSync(join(folder, f));
  return files;
}

test('the debug log is the native meshpeek\'s byte for byte, under the name given', () => {
  for (const path of files) {
    const name = basename(path);
    runNative(MESHPEEK, [name], dirname(path));
    const expected = readFileSync(join(dirname(path), '3dsload.log'));
    const result = mp.load(readFileSync(path), { log: true, name });
    assert.ok(result.log instanceof Uint8Array, name);
    assert.ok(Buffer.from(result.log).equals(expected), `${name}: the logs differ`);
  }
});

test('the warnings are the log\'s warning lines, with their chunks\' offsets', () => {
  for (const path of files) {
    const result = mp.load(readFileSync(path), { log: true, name: basename(path) });
    const lines = Buffer.from(result.log).toString('latin1').split('\r\n').join('\n').split('\n')
        .filter((l) => l.includes(' - WARNING! ')).map((l) => l.slice(l.indexOf(' - WARNING! ') + 12));
    assert.deepEqual(result.warnings.map((w) => w.text), lines, basename(path));
    for (const w of result.warnings) {
      assert.ok(w.offset < readFileSync(path).length, 'offset inside the file');
      assert.ok(Array.isArray(w.chunkPath) && w.chunkPath.length > 0 && w.chunkPath[0] === 0x4d4d);
    }
    if (result.warnings.length > 0) assert.equal(result.error.code, 6, basename(path));
  }
});

test('the scene\'s arrays are the records\' values, in JavaScript-owned memory', () => {
  const result = mp.load(readFileSync(join(root, 'samples/scene.3ds')), { whole: true });
  const doc = JSON.parse(mp.toJson(readFileSync(join(root, 'samples/scene.3ds'))).json);
  assert.equal(result.scene.objects.length, doc.ObjectCount);
  result.scene.objects.forEach((o, i) => {
    const record = doc.Objects[i];
    assert.equal(o.name, record.Name);
    assert.equal(o.positions.length, 3 * record.VertexCount);
    assert.equal(o.faces.length, 3 * record.FaceCount);
    assert.equal(o.normals.length, 9 * record.FaceCount);
    record.Vertices.forEach((v, k) => {
      assert.deepEqual([...o.positions.subarray(3 * k, 3 * k + 3)], [v.X, v.Y, v.Z].map(Math.fround));
      assert.deepEqual([...o.uvs.subarray(2 * k, 2 * k + 2)], [v.U, v.V].map(Math.fround));
    });
    record.Faces.forEach((f, k) => assert.deepEqual([...o.faces.subarray(3 * k, 3 * k + 3)], [f.A, f.B, f.C]));
    for (let k = 0; k < o.normals.length; k += 3) {  // unit normals (or zero for an unusable face)
      const n = Math.hypot(o.normals[k], o.normals[k + 1], o.normals[k + 2]);
      assert.ok(Math.abs(n - 1) < 1e-5 || n === 0);
    }
    assert.ok(o.positions.buffer instanceof ArrayBuffer && o.positions.byteOffset % 4 === 0);
  });
  assert.equal(result.scene.tracks.length, doc.TrackCount);
  result.scene.tracks.forEach((t, i) => assert.equal(t.positionKeys.length, 10 * doc.Tracks[i].PositionKeyCount));
});

// Without --full the document is the native one byte for byte; with it, the
// geometry's matrices and angles come from sines and cosines, which the
// module's mathematics library rounds in the last bit otherwise than glibc's
// now and then: those numbers are compared within a tolerance, all else exactly.
test('toJson gives meshpeek-json\'s document, with and without --full', () => {
  for (const path of files) {
    const name = basename(path), folder = dirname(path), bytes = readFileSync(path);
    for (const args of [[], ['--full'], ['--full', '--normals']]) {
      const expected = runNative(MESHPEEK_JSON, [...args, name], folder).stdout.toString('latin1');
      const result = mp.toJson(bytes, { name, full: args.includes('--full'), normals: args.includes('--normals'),
                                        files: besideFiles(path) });
      if (args.length === 0) assert.equal(result.json, expected, name);
      else assert.deepEqual(compareValues(JSON.parse(expected), JSON.parse(result.json), 1e-6), [], `${name} ${args}`);
    }
  }
});

test('toGlb gives meshpeek-gltf\'s .glb within a tolerance, and the validator passes it', async () => {
  const require = createRequire(import.meta.url);
  const validator = require(validatorPath);
  for (const path of files) {
    const name = basename(path), folder = dirname(path), bytes = readFileSync(path);
    for (const args of [[], ['--pose', 'mesh', '--normals', 'always'], ['--up', 'y']]) {
      const out = join(work, 'native.glb');
      const run = runNative(MESHPEEK_GLTF, ['--quiet', '--threads', '1', ...args, name, '-o', out], folder);
      const result = mp.toGlb(bytes, { name, files: besideFiles(path), pose: args.includes('mesh') ? 'mesh' : undefined,
                                       normals: args.includes('always') ? 'always' : undefined,
                                       up: args.includes('--up') ? 'y' : undefined });
      if (run.status !== 0) {  // not a scene: neither writes a .glb
        assert.equal(result.glb, null, name);
        assert.ok(result.error.code >= 1 && result.error.code <= 5, name);
        continue;
      }
      assert.ok(result.glb, `${name}: no .glb`);
      const differences = compareGlb(parseGlb(readFileSync(out)), parseGlb(result.glb), 1e-5);
      assert.deepEqual(differences, [], `${name} ${args.join(' ')}`);
      // Valid, as the native .glb is: a file without any node (main_only.3ds)
      // gives a scene without nodes, which the validator calls an error in both.
      const codes = async (glb) => (await validator.validateBytes(glb, { uri: name + '.glb', maxIssues: 0 }))
          .issues.messages.filter((m) => m.severity === 0).map((m) => m.code);
      const errors = await codes(result.glb);
      assert.deepEqual(errors, await codes(new Uint8Array(readFileSync(out))), name);
      if (parseGlb(result.glb).json.nodes) assert.deepEqual(errors, [], name);
    }
  }
});

// The document toParts hands out is the .glb's, told otherwise: the same
// records, and every accessor's, node's and primitive's table row saying
// what the native .glb's JSON says, over the same bytes.
test('toParts gives the records and arrays of meshpeek-gltf\'s .glb, as tables over its binary data', () => {
  const fromGlb = (glb) => {
    const { json, bin } = parseGlb(glb);
    const view = (i) => json.bufferViews[i];
    // An accessor's own elements: views are shared, each accessor at its byteOffset.
    const widths = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4 }, sizes = { 5126: 4, 5125: 4, 5123: 2, 5121: 1 };
    const bytesOf = (a) => {
      const at = (view(a.bufferView).byteOffset || 0) + (a.byteOffset || 0);
      return bin.subarray(at, at + a.count * widths[a.type] * sizes[a.componentType]);
    };
    return {
      nodes: (json.nodes || []).map((n) => [n.name, n.mesh ?? -1, n.camera ?? -1, n.extensions?.KHR_lights_punctual?.light ?? -1,
                                            n.children || [], n.translation || [0, 0, 0], n.rotation || [0, 0, 0, 1],
                                            n.scale || [1, 1, 1]]),
      meshes: (json.meshes || []).map((m) => [m.name, m.primitives.map((p) => [p.attributes.POSITION, p.attributes.NORMAL ?? -1,
                                                                          p.attributes.TEXCOORD_0 ?? -1, p.indices ?? -1, p.material ?? -1])]),
      // (a float accessor's bounds are floats: its JSON text is the float's shortest)
      accessors: (json.accessors || []).map((a) => [a.componentType, a.count, a.type,
                                                    a.type === 'VEC3' && a.min?.map(Math.fround) || null,
                                                    a.type === 'VEC3' && a.max?.map(Math.fround) || null,
                                                    [...bytesOf(a)]]),
      rest: Object.fromEntries(['materials', 'textures', 'samplers', 'cameras', 'animations', 'scenes', 'scene']
          .map((k) => [k, json[k]])),
      images: (json.images || []).map((i) => [i.mimeType, [...bin.subarray(view(i.bufferView).byteOffset || 0,
                                                                              (view(i.bufferView).byteOffset || 0) + view(i.bufferView).byteLength)]]),
    };
  };
  const fromParts = (d) => {
    const types = ['', 'SCALAR', 'VEC2', 'VEC3', 'VEC4'];
    const size = { 5126: 4, 5125: 4, 5123: 2, 5121: 1 };
    const nodes = d.nodeNames.map((name, i) => {
      // (+ 0: the .glb's JSON writes -0 as 0)
      const l = d.nodeLinks.subarray(5 * i, 5 * i + 5), t = [...d.nodeTransforms.subarray(10 * i, 10 * i + 10)].map((v) => v + 0);
      return [name, l[0], l[1], l[2], [...d.children.subarray(l[3], l[3] + l[4])], t.slice(0, 3), t.slice(3, 7), t.slice(7)];
    });
    const meshes = d.meshNames.map((name, i) => [name, [...Array(d.meshes[2 * i + 1]).keys()]
        .map((k) => [...d.primitives.subarray(5 * (d.meshes[2 * i] + k), 5 * (d.meshes[2 * i] + k) + 5)])]);
    const accessors = [...Array(d.accessors.length / 4).keys()].map((i) => {
      const [at, count, type, width] = d.accessors.subarray(4 * i, 4 * i + 4);
      const b = [...d.bounds.subarray(6 * i, 6 * i + 6)].map((v) => v + 0);
      return [type, count, types[width], Number.isNaN(b[0]) ? null : b.slice(0, 3), Number.isNaN(b[0]) ? null : b.slice(3),
              [...d.bin.subarray(at, at + count * width * size[type])]];
    });
    const json = d.json;
    return { nodes, meshes, accessors,
             rest: Object.fromEntries(['materials', 'textures', 'samplers', 'cameras', 'animations', 'scenes', 'scene']
                 .map((k) => [k, json[k]])),
             images: (json.images || []).map((i) => [i.mimeType, [...d.bin.subarray(d.views[2 * i.bufferView],
                                                                                     d.views[2 * i.bufferView] + d.views[2 * i.bufferView + 1])]]) };
  };
  for (const path of files) {
    const name = basename(path), bytes = readFileSync(path);
    for (const up of ['z', 'y']) {
      const options = { name, files: besideFiles(path), up };
      const glb = mp.toGlb(bytes, options), parts = mp.toParts(bytes, options);
      assert.equal(parts.error.code, glb.error.code, name);
      assert.deepEqual(parts.maps, glb.maps, name);
      if (!glb.glb) {
        assert.equal(parts.document, null, name);
        continue;
      }
      assert.deepEqual(parts.report, glb.report, name);
      assert.deepEqual(fromParts(parts.document), fromGlb(glb.glb), `${name} up ${up}`);
    }
  }
});

// The three.js loader runs where the package does, Node.js too (without
// createImageBitmap its textures are left out): one mesh per primitive of
// the conversion, its cameras and lights, one clip, every mesh's positions
// the primitive's own array (a view, not a copy).
test('MeshpeekLoader builds its scene under Node.js from the conversion\'s arrays', async () => {
  const modules = resolve(process.env.MESHPEEK_MODULES || join(root, 'build/web/node_modules'));
  const { MeshpeekLoader } = await import(pathToFileURL(join(modules, 'meshpeek/three.js')));
  const bytes = readFileSync(join(root, 'samples/scene.3ds'));
  const parts = mp.toParts(bytes, { name: 'scene.3ds' }).document;
  const built = await new MeshpeekLoader().setMeshpeek(mp).parseAsync(new Uint8Array(bytes).buffer, null, 'scene.3ds');
  const meshes = [], counts = { cameras: 0, lights: 0 };
  built.scene.traverse((o) => {
    if (o.isMesh) meshes.push(o);
    counts.cameras += o.isCamera ? 1 : 0;
    counts.lights += o.isLight ? 1 : 0;
  });
  assert.equal(meshes.length, parts.primitives.length / 5);
  assert.deepEqual(counts, { cameras: parts.json.cameras.length, lights: parts.json.extensions.KHR_lights_punctual.lights.length });
  assert.equal(built.animations.length, 1);
  for (const mesh of meshes) assert.ok(mesh.geometry.attributes.position.array.buffer === built.document.bin.buffer);
  assert.ok(built.glb instanceof Uint8Array && built.glb.length > 0, 'the .glb when asked for');
});

test('the bench files\' logs have the checksums recorded in bench/log_checksums.txt', { skip: !benchFiles }, () => {
  const recorded = readFileSync(join(root, 'bench/log_checksums.txt'), 'utf8').split('\n')
      .filter((l) => l && !l.startsWith('#')).map((l) => l.split(/\s+/));
  assert.ok(recorded.length >= 8);
  for (const [file, checksum, length] of recorded) {
    const hash = fnv1a64();
    // The load bench's logs name the file by its bare name.
    const result = mp.load(readFileSync(join(benchFiles, file)), { log: (block) => hash.update(block), name: file });
    assert.equal(result.error.code, 0, file);
    assert.equal(`${hash.hex()} ${hash.length}`, `${checksum} ${length}`, file);
  }
});

test('bad input gives an error object, never an exception', () => {
  const cases = [
    [new Uint8Array(0), 'empty'],
    [readFileSync(join(root, 'samples/box.3ds')).subarray(0, 3), 'three bytes'],
    [new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]), 'a PNG'],
    [new Uint8Array([0x4d, 0x4d, 0xff, 0xff, 0xff, 0x7f, 0x02, 0x00, 0x0a, 0, 0, 0]), 'a main chunk claiming 2 GiB'],
  ];
  for (const [bytes, what] of cases) {
    for (const call of [() => mp.load(bytes, { log: true }), () => mp.toJson(bytes, { full: true }), () => mp.toGlb(bytes)]) {
      const result = call();
      assert.equal(typeof result.error.code, 'number', what);
      assert.equal(typeof result.error.message, 'string', what);
      assert.equal(result.ok, result.error.code === 0, what);
    }
  }
  assert.equal(mp.load(cases[2][0]).error.code, 5);
  assert.throws(() => mp.load(new Uint8Array(8), { up: 'x' }), RangeError);
  assert.throws(() => mp.toParts(new Uint8Array(8), { up: 'Y' }), RangeError);
  for (const bytes of [cases[0][0], cases[2][0]]) assert.equal(mp.toParts(bytes).document, null);
  assert.throws(() => mp.load('not bytes'), TypeError);
});

test('memory is given back after every call: no heap growth over 1,000 calls', () => {
  const bytes = readFileSync(join(root, 'samples/scene.3ds'));
  const truncated = bytes.subarray(0, 300);
  const once = () => {
    mp.load(bytes, { log: true, whole: true });
    mp.load(truncated, { log: true });
    mp.toJson(bytes, { full: true, normals: true });
    mp.toGlb(bytes, { files: { 'WAVES.BMP': new Uint8Array(10) } });
    mp.toParts(bytes, { up: 'y' });
  };
  once();
  const before = mp.memory();
  for (let i = 0; i < 1000; ++i) once();
  const after = mp.memory();
  assert.equal(after.inUse, before.inUse, 'bytes in use');
  assert.equal(after.heapSize, before.heapSize, 'heap size');
});

// The page's worker: reads the dropped files (unpacking .zip archives),
// picks the model, and runs meshpeek's module on it (the log, the scene's
// records, the .glb, the JSON document), so that the page never waits.
//
// In:  { id, files: [{ path, bytes }], model: path or null, up: 'z' | 'y' (the converter's up axis) }
// Out: { id, stage, detail }   progress
//      { id, done: { ... } }   the outcome (ArrayBuffers transferred)
import { createMeshpeek } from './meshpeek/index.js';
import { unzipSync } from './vendor/fflate/fflate.js';

const meshpeek = createMeshpeek({ wasmUrl: new URL('./meshpeek/meshpeek.wasm', import.meta.url) });

const isZip = (bytes) => bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 3 && bytes[3] === 4;
const isModel = (path) => /\.3ds$/i.test(path);

// What a file that is not a .3DS file seems to be, by its first bytes.
function kindOf(bytes) {
  const starts = (...b) => b.every((v, i) => bytes[i] === v);
  if (starts(0x89, 0x50, 0x4e, 0x47)) return 'a PNG image';
  if (starts(0xff, 0xd8, 0xff)) return 'a JPEG image';
  if (starts(0x47, 0x49, 0x46)) return 'a GIF image';
  if (starts(0x42, 0x4d)) return 'a BMP image';
  if (starts(0x67, 0x6c, 0x54, 0x46)) return 'a glTF binary (.glb)';
  if (starts(0x25, 0x50, 0x44, 0x46)) return 'a PDF document';
  if (starts(0x50, 0x4b)) return 'a zip archive';
  return null;
}

// The files with every .zip unpacked into its entries (paths inside the archive).
function expand(files, progress) {
  const out = [];
  for (const f of files) {
    if (isZip(f.bytes)) {
      progress('unzipping', f.path);
      const entries = unzipSync(f.bytes);
      for (const [path, bytes] of Object.entries(entries)) if (!path.endsWith('/')) out.push({ path, bytes });
    } else {
      out.push(f);
    }
  }
  return out;
}

function folderOf(path) {
  const at = path.lastIndexOf('/');
  return at < 0 ? '' : path.slice(0, at + 1);
}

self.onmessage = async (event) => {
  const { id, files, model: wanted, up } = event.data;
  const progress = (stage, detail = '') => self.postMessage({ id, stage, detail });
  try {
    progress('starting', 'the WebAssembly module');
    const mp = await meshpeek;
    const all = expand(files, progress);
    const models = all.filter((f) => isModel(f.path)).map((f) => f.path);
    const model = all.find((f) => f.path === wanted) || all.find((f) => isModel(f.path)) || all[0];
    if (!model) throw new Error('no file was given');
    // The textures: every other file, by its path from the model's folder
    // (the module's lookup is then meshpeek-gltf's: beside the model first).
    const base = folderOf(model.path);
    const textures = {};
    for (const f of all) {
      if (f === model || isModel(f.path) || !f.path.startsWith(base)) continue;
      textures[f.path.slice(base.length)] = f.bytes;
    }
    const name = model.path.split('/').pop();
    const size = model.bytes.length;
    progress('loading', `${name}, ${size.toLocaleString('en')} bytes`);
    const loaded = mp.load(model.bytes, { log: true, whole: true, name });
    const summary = {
      name, size, models, error: loaded.error, warnings: loaded.warnings, kind: kindOf(model.bytes),
      objects: [], materials: [], cameras: [], lights: [], tracks: 0, frames: null,
    };
    if (loaded.scene) {
      const s = loaded.scene;
      summary.objects = s.objects.map((o) => ({ name: o.name, vertices: o.positions.length / 3,
                                                faces: o.faces.length / 3, facesLeftOut: o.facesLeftOut }));
      summary.materials = s.materials.map((m) => ({ name: m.name }));
      summary.cameras = s.cameras.map((c) => c.name);
      summary.lights = s.lights.map((l) => l.name);
      summary.tracks = s.tracks.length;
      summary.frames = { start: s.startFrame, end: s.endFrame };
    }
    const log = loaded.log;
    let glb = null, json = null, report = null, maps = [];
    if (loaded.scene && loaded.error.code !== 5) {
      progress('converting', `${name} to glTF`);
      const converted = mp.toGlb(model.bytes, { name, files: textures, up: up === 'y' ? 'y' : 'z' });
      glb = converted.glb;
      report = converted.report;
      maps = converted.maps;
      if (!glb && converted.error.code !== 0) summary.error = converted.error;
      progress('writing', 'the JSON document');
      json = mp.toJson(model.bytes, { name, full: true, files: textures }).json;
    }
    summary.maps = maps;
    summary.report = report;
    const transfer = [log, glb].filter(Boolean).map((a) => a.buffer);
    self.postMessage({ id, done: { summary, glb, log, json } }, transfer);
  } catch (error) {
    self.postMessage({ id, failed: String(error && error.message || error) });
  }
};

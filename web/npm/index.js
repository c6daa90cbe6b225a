// meshpeek in WebAssembly: the .3DS loader, meshpeek-json's documents and
// meshpeek-gltf's conversion, for browsers (also in workers) and Node.js 18+.
//
//   import { createMeshpeek } from 'meshpeek';
//   const mp = await createMeshpeek();
//   const result = mp.load(bytes, { log: true });
//
// Every call copies its input into the module, works, copies what it hands
// out into memory owned by JavaScript and releases everything it took in the
// module before it returns: results need no free() and stay valid for as
// long as they are referenced.
import createMeshpeekModule from './meshpeek.mjs';

const WANT_LOG = 1, STREAM_LOG = 2, WANT_WHOLE = 4, FULL = 8, NORMALS = 16, HAS_FRAME = 32, MESH_POSE = 64,
      ALL_NORMALS = 128, Y_UP = 256, PARTS = 512;
const GLB_DEVICE = '/dev/meshpeek-glb';
const JOB = '/job';
const NO_MEMORY = 4;
// The module's reply when memory ran out (OutOfMemoryReply in meshpeek_wasm.cpp).
const OUT_OF_MEMORY_META =
    '{"error":{"code":4,"message":"Not enough memory available to load .3DS file!"},"warnings":[],"outOfMemory":true}';
const textDecoder = new TextDecoder();
const textEncoder = new TextEncoder();

function isNode() {
  return typeof process === 'object' && process.versions != null && typeof process.versions.node === 'string' &&
         typeof window === 'undefined';
}

// The module's .wasm bytes: in Node.js from the file beside this one (Node's
// fetch cannot read file: URLs), elsewhere fetched by the module itself.
async function wasmBytes(options) {
  if (options.wasmBinary) return options.wasmBinary;
  if (!isNode() || options.wasmUrl) return null;
  const { readFile } = await import('node:fs/promises');
  return readFile(new URL('./meshpeek.wasm', import.meta.url));
}

function bytesOf(input, what) {
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  throw new TypeError(`meshpeek: ${what} must be an ArrayBuffer or a typed array`);
}

// The file's up axis, as meshpeek-gltf's --up: 'z' (the format's own) or
// 'y' (a file written Y-up, its axes kept as stored).
function checkUp(up) {
  if (up !== undefined && up !== 'z' && up !== 'y') throw new RangeError("meshpeek: up is 'z' or 'y'");
  return up === 'y' ? 'y' : 'z';
}

function noMemory(message) {
  return { code: NO_MEMORY, message: message || 'Not enough memory available to load .3DS file!' };
}

// Everything about one instance of the module; `instance` is made anew
// (synchronously, from the compiled code) after a trap, so that one bad
// call never leaves a broken object behind.
class Runtime {
  constructor(compiled) {
    this.compiled = compiled;
    this.glb = null;  // the .glb being written: { header, bytes, at }
    this.blob = null;  // the scene's arrays being handed out (a Uint8Array)
    this.metaParts = [];  // the Meta text's parts handed out so far, decoded
    this.metaDecoder = new TextDecoder();
    this.logSink = null;
    this.instance = null;
  }

  // The module, instantiated when missing. Instantiation from compiled
  // code is synchronous: the factory's object is ready when it returns.
  module() {
    if (this.instance) return this.instance;
    const runtime = this;
    const moduleArg = {
      instantiateWasm(imports, receive) {
        receive(new WebAssembly.Instance(runtime.compiled, imports));
        return {};
      },
      meshpeekLogBlock(at, length) {
        return runtime.logSink ? runtime.logSink(at, length) : false;
      },
      // The scene's arrays: one buffer of `size` bytes, allocated before the
      // first array is made; false when JavaScript has no room for it.
      meshpeekBlobBegin(size) {
        try {
          runtime.blob = new Uint8Array(size);
          return true;
        } catch (error) {
          return false;
        }
      },
      meshpeekBlobPart(at, from, length) {
        runtime.blob.set(moduleArg.HEAPU8.subarray(from, from + length), at);
      },
      // The first parts of a long Meta text, before the reply holds the rest.
      meshpeekMetaPart(from, length) {
        runtime.metaParts.push(runtime.metaDecoder.decode(moduleArg.HEAPU8.subarray(from, from + length), { stream: true }));
      },
    };
    createMeshpeekModule(moduleArg).catch(() => {});
    if (typeof moduleArg._mp_load !== 'function') throw new Error('meshpeek: the module could not be started');
    this.makeGlbDevice(moduleArg);
    this.instance = moduleArg;
    return moduleArg;
  }

  // The character device the converter writes its .glb to: each block goes
  // out of the module's memory at once, into the one buffer of the .glb's
  // length, which its header tells (made when its first 12 bytes are in).
  makeGlbDevice(m) {
    const FS = m.FS, runtime = this;
    const device = FS.makedev(64, 0);
    FS.registerDevice(device, {
      open() {},
      close() {},
      llseek() { return 0; },
      write(stream, buffer, offset, length) {
        const glb = runtime.glb;
        if (glb) writeGlbPart(glb, buffer.subarray(offset, offset + length));
        return length;
      },
    });
    FS.mkdev(GLB_DEVICE, device);
  }

  // `bytes` into the module's heap; 0 when there is no room.
  copyIn(m, bytes) {
    const at = m._malloc(Math.max(1, bytes.length));
    if (at) m.HEAPU8.set(bytes, at);
    return at;
  }

  stringIn(m, text) { return this.copyIn(m, textEncoder.encode(text + '\0')); }

  // The reply's three parts; Meta parsed. Blob and Log are views, valid
  // until the reply is freed.
  readReply(m, reply) {
    const words = new Uint32Array(m.HEAPU8.buffer, reply, 6);
    const view = (i) => m.HEAPU8.subarray(words[i], words[i] + words[i + 3]);
    const parts = this.metaParts;
    this.metaParts = [];
    const last = this.metaDecoder.decode(view(0));  // (the end of the stream: the decoder starts afresh)
    // The reply that says memory ran out stands alone, whatever parts went before it.
    const text = last === OUT_OF_MEMORY_META ? last : parts.join('') + last;
    return { meta: JSON.parse(text), blob: view(1), log: view(2) };
  }

  // Runs `work(m)` with the module; a trap (an abort, memory exhausted past
  // what the heap can report) gives `onTrap(error)` and a fresh module for
  // the next call.
  call(work, onTrap) {
    this.metaParts = [];  // (nothing of a call that trapped is left for the next)
    this.metaDecoder = new TextDecoder();
    this.blob = null;
    let m;
    try {
      m = this.module();
    } catch (error) {
      return onTrap(error);
    }
    try {
      return work(m);
    } catch (error) {
      if (error instanceof TypeError || error instanceof RangeError) throw error;
      this.instance = null;
      return onTrap(error);
    }
  }
}

// A block of the .glb into `glb`: its header's length makes the buffer; a
// .glb longer than its header says (never written), or one JavaScript has
// no room for, is refused at the end.
function writeGlbPart(glb, part) {
  let from = 0;
  if (glb.overrun) return;
  if (!glb.bytes) {
    from = Math.min(part.length, 12 - glb.header.length);
    glb.header = [...glb.header, ...part.subarray(0, from)];
    if (glb.header.length < 12) return;
    const length = new DataView(new Uint8Array(glb.header).buffer).getUint32(8, true);
    try {
      glb.bytes = new Uint8Array(length);
    } catch (error) {
      glb.overrun = true;
      return;
    }
    glb.bytes.set(glb.header);
    glb.at = 12;
  }
  const rest = part.subarray(from);
  if (glb.at + rest.length > glb.bytes.length) {
    glb.overrun = true;
    return;
  }
  glb.bytes.set(rest, glb.at);
  glb.at += rest.length;
}

function sceneFrom(meta, blob) {
  if (!meta.scene) return null;
  const buffer = blob.buffer;  // made by the module's calls as it went (meshpeekBlobPart)
  const array = (Type, place) => new Type(buffer, place.at, place.count);
  for (const o of meta.scene.objects) {
    o.positions = array(Float32Array, o.positions);
    o.uvs = array(Float32Array, o.uvs);
    o.faces = array(Uint16Array, o.faces);
    o.faceMaterials = array(Uint16Array, o.faceMaterials);
    o.faceFlags = array(Uint16Array, o.faceFlags);
    o.smoothingGroups = array(Uint32Array, o.smoothingGroups);
    o.normals = array(Float32Array, o.normals);
  }
  for (const t of meta.scene.tracks)
    for (const k of ['positionKeys', 'rotationKeys', 'scaleKeys', 'fovKeys', 'rollKeys']) t[k] = array(Float32Array, t[k]);
  return meta.scene;
}

// The converted document of WriteParts: glTF's JSON (without nodes,
// meshes, accessors and buffer views), the binary data and the tables,
// views of one buffer owned by JavaScript.
function documentFrom(meta, blob) {
  const array = (Type, place) => new Type(blob.buffer, place.at, place.count);
  return {
    json: JSON.parse(meta.document), bin: array(Uint8Array, meta.bin), views: array(Uint32Array, meta.views),
    accessors: array(Uint32Array, meta.accessors), bounds: array(Float32Array, meta.bounds),
    meshes: array(Int32Array, meta.meshes), primitives: array(Int32Array, meta.primitives),
    nodeTransforms: array(Float64Array, meta.nodeTransforms), nodeLinks: array(Int32Array, meta.nodeLinks),
    children: array(Int32Array, meta.children), nodeNames: meta.nodeNames, meshNames: meta.meshNames,
  };
}

function outcome(meta) {
  return { ok: meta.error.code === 0, error: meta.error, warnings: meta.warnings };
}

function normalisedPath(name) {
  const parts = String(name).split(/[\\/]+/).filter((p) => p !== '' && p !== '.');
  const relative = !/^[\\/]/.test(name) && !parts.includes('..');
  return relative && parts.length > 0 ? parts.join('/') : (parts[parts.length - 1] || 'model.3ds');
}

// Writes `files` (name → bytes, names relative to the model's folder) into
// the in-memory file system beside the model at `modelPath`; returns the
// folders that hold them.
function writeFiles(FS, modelPath, files) {
  const folders = new Set();
  const base = modelPath.slice(0, modelPath.lastIndexOf('/'));
  const entries = files instanceof Map ? [...files.entries()] : Object.entries(files || {});
  const makeFolders = (path) => {
    let at = '';
    for (const part of path.split('/').slice(1)) {
      at += '/' + part;
      try { FS.mkdir(at); } catch (error) { /* it is there */ }
    }
  };
  makeFolders(base);
  for (const [name, data] of entries) {
    const path = base + '/' + normalisedPath(name);
    const folder = path.slice(0, path.lastIndexOf('/'));
    makeFolders(folder);
    FS.writeFile(path, bytesOf(data, `files['${name}']`));
    folders.add(folder);
  }
  folders.delete(base);
  return [...folders];
}

function removeTree(FS, path) {
  let node;
  try { node = FS.lstat(path); } catch (error) { return; }
  if (FS.isDir(node.mode)) {
    for (const name of FS.readdir(path)) if (name !== '.' && name !== '..') removeTree(FS, path + '/' + name);
    FS.rmdir(path);
  } else {
    FS.unlink(path);
  }
}

// Starts the module. `options.wasmBinary`: the .wasm's bytes; `options.wasmUrl`:
// where to fetch them (default: meshpeek.wasm beside this file).
export async function createMeshpeek(options = {}) {
  let binary = await wasmBytes(options);
  if (!binary) {
    const url = options.wasmUrl || new URL('./meshpeek.wasm', import.meta.url);
    const response = await fetch(url);
    if (!response.ok) throw new Error(`meshpeek: cannot fetch ${url}: ${response.status}`);
    binary = await response.arrayBuffer();
  }
  const compiled = await WebAssembly.compile(bytesOf(binary, 'wasmBinary'));
  const runtime = new Runtime(compiled);
  runtime.module();

  function load(input, opts = {}) {
    const bytes = bytesOf(input, 'the file');
    const up = checkUp(opts.up);
    const streamed = typeof opts.log === 'function';
    const flags = (opts.log === true ? WANT_LOG : 0) | (streamed ? STREAM_LOG : 0) | (opts.whole ? WANT_WHOLE : 0);
    let sinkError = null;
    return runtime.call((m) => {
      const data = runtime.copyIn(m, bytes);
      const name = runtime.stringIn(m, opts.name !== undefined ? String(opts.name) : 'model.3ds');
      if (!data || !name) {
        m._free(data), m._free(name);  // (the module takes `data` over only when called)
        return { ok: false, error: noMemory(), warnings: [], log: null, scene: null };
      }
      if (streamed) {
        runtime.logSink = (at, length) => {
          try {
            return opts.log(m.HEAPU8.subarray(at, at + length)) !== false;
          } catch (error) {
            sinkError = error;
            return false;
          }
        };
      }
      let reply = 0;
      try {
        reply = m._mp_load(data, bytes.length, name, flags);  // takes `data` over
      } finally {
        runtime.logSink = null;
        m._free(name);
      }
      const blob = runtime.blob;
      runtime.blob = null;
      const { meta, log } = runtime.readReply(m, reply);
      const result = { ...outcome(meta), log: opts.log === true && !meta.logFailed ? log.slice() : null,
                       scene: sceneFrom(meta, blob) };
      if (result.scene) result.scene.up = up;
      m._mp_reply_free(reply);
      if (sinkError) throw sinkError;
      return result;
    }, (error) => ({ ok: false, error: noMemory(String(error)), warnings: [], log: null, scene: null }));
  }

  function toJson(input, opts = {}) {
    const bytes = bytesOf(input, 'the file');
    const given = opts.name !== undefined ? String(opts.name) : 'model.3ds';
    const flags = (opts.full || opts.normals || opts.frame !== undefined ? FULL : 0) | (opts.normals ? NORMALS : 0) |
                  (opts.frame !== undefined ? HAS_FRAME : 0);
    return runtime.call((m) => {
      const FS = m.FS;
      removeTree(FS, JOB);
      FS.mkdir(JOB);
      FS.chdir(JOB);
      writeFiles(FS, JOB + '/' + normalisedPath(given), opts.files);
      const data = runtime.copyIn(m, bytes), name = runtime.stringIn(m, given);
      let reply = 0;
      try {
        if (data && name) reply = m._mp_to_json(data, bytes.length, name, flags, Number(opts.frame || 0));
        else m._free(data);
      } finally {
        m._free(name);
        FS.chdir('/');
        removeTree(FS, JOB);
      }
      if (!reply) return { ok: false, error: noMemory(), warnings: [], json: null };
      const { meta, blob } = runtime.readReply(m, reply);
      const result = { ...outcome(meta), json: textDecoder.decode(blob) };
      m._mp_reply_free(reply);
      return result;
    }, (error) => ({ ok: false, error: noMemory(String(error)), warnings: [], json: null }));
  }

  // The conversion of meshpeek-gltf: into a .glb, or (`parts`) into the
  // document's records and typed arrays that MeshpeekLoader builds from.
  function convert(input, opts, parts) {
    const bytes = bytesOf(input, 'the file');
    const up = checkUp(opts.up);
    if (opts.pose !== undefined && opts.pose !== 'keyframer' && opts.pose !== 'mesh')
      throw new RangeError("meshpeek: pose is 'keyframer' or 'mesh'");
    if (opts.normals !== undefined && opts.normals !== 'smooth' && opts.normals !== 'always')
      throw new RangeError("meshpeek: normals is 'smooth' or 'always'");
    const flags = (opts.pose === 'mesh' ? MESH_POSE : 0) | (opts.normals === 'always' ? ALL_NORMALS : 0) |
                  (up === 'y' ? Y_UP : 0) | (parts ? PARTS : 0);
    const empty = (error) => ({ ok: false, error, warnings: [], [parts ? 'document' : 'glb']: null, report: null,
                                reportText: '', maps: [] });
    return runtime.call((m) => {
      const FS = m.FS;
      removeTree(FS, JOB);
      FS.mkdir(JOB);
      const modelPath = JOB + '/' + normalisedPath(opts.name !== undefined ? String(opts.name) : 'model.3ds');
      const folders = writeFiles(FS, modelPath, opts.files);
      const taken = [];
      const take = (at) => (taken.push(at), at);
      let reply = 0;
      runtime.glb = parts ? null : { header: [], bytes: null, at: 0, overrun: false };
      try {
        const data = runtime.copyIn(m, bytes);  // taken over by the call, freed here otherwise
        const path = take(runtime.stringIn(m, modelPath));
        const device = take(runtime.stringIn(m, GLB_DEVICE));
        const dirs = take(m._malloc(4 * Math.max(1, folders.length)));
        if (!(path && device && dirs)) m._free(data);
        else if (data) {
          let ok = true;
          folders.forEach((folder, i) => {
            const at = take(runtime.stringIn(m, folder));
            ok = ok && at !== 0;
            new Uint32Array(m.HEAPU8.buffer, dirs, folders.length)[i] = at;
          });
          if (ok) reply = m._mp_to_glb(data, bytes.length, path, dirs, folders.length, flags, device);
          else m._free(data);
        }
      } finally {
        taken.forEach((at) => m._free(at));
        removeTree(FS, JOB);
      }
      const glb = runtime.glb, blob = runtime.blob;
      runtime.glb = null;
      runtime.blob = null;
      if (!reply) return empty(noMemory());
      const { meta } = runtime.readReply(m, reply);
      m._mp_reply_free(reply);
      const base = modelPath.slice(0, modelPath.lastIndexOf('/') + 1);
      const maps = (meta.maps || []).map((m) => ({ ...m, found: m.found.startsWith(base) ? m.found.slice(base.length)
                                                                                    : m.found }));
      const result = { ...outcome(meta), [parts ? 'document' : 'glb']: null, report: meta.report ? JSON.parse(meta.report) : null,
                       reportText: meta.reportText || '', maps };
      const whole = parts ? meta.document !== undefined : glb.bytes && !glb.overrun && glb.at === glb.bytes.length;
      if (meta.report !== undefined && !meta.writeError && whole) {
        if (parts) result.document = documentFrom(meta, blob);
        else result.glb = glb.bytes;
      } else if (meta.report !== undefined) {
        result.ok = false;
        result.error = { code: NO_MEMORY, message: meta.writeError || 'meshpeek: the .glb was not written whole' };
      }
      return result;
    }, (error) => empty(noMemory(String(error))));
  }

  function toGlb(input, opts = {}) {
    return convert(input, opts, false);
  }

  // The conversion's document as records and typed arrays, without a .glb
  // (what MeshpeekLoader builds its three.js objects from).
  function toParts(input, opts = {}) {
    return convert(input, opts, true);
  }

  // The module's memory: bytes of its heap in use (for leak checks), the
  // most it has held at once, and the whole memory's size (which never shrinks).
  function memory() {
    const m = runtime.module();
    return { inUse: m._mp_heap_in_use(), peak: m._mp_heap_peak(), heapSize: m.HEAPU8.length };
  }

  return { load, toJson, toGlb, toParts, memory };
}

export default createMeshpeek;

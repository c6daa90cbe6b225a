// A three.js loader for .3DS files, in the manner of three's own loaders:
// the file is converted by meshpeek's WebAssembly module (the conversion of
// meshpeek-gltf: hierarchy, pivots, smooth normals from the smoothing
// groups, materials, textures, cameras, lights, the keyframer's animation)
// and the three.js objects are made straight from the conversion's records
// and arrays (three_scene.js): one geometry per object and material, its
// attributes views of the converter's buffer.
//
//   import { MeshpeekLoader } from 'meshpeek/three';
//   new MeshpeekLoader().load('models/ship.3ds', (result) => scene.add(result.scene));
//
// The result: { scene, animations, cameras, gltf, report, warnings, error, maps, glb }.
import { FileLoader, Loader, LoaderUtils } from 'three';

import { createMeshpeek } from './index.js';
import { buildScene } from './three_scene.js';

let shared = null;  // one module for all loaders that are given none

function meshpeekError(error) {
  const e = new Error(error.message);
  e.name = 'MeshpeekError';
  e.code = error.code;
  return e;
}

export class MeshpeekLoader extends Loader {
  constructor(manager) {
    super(manager);
    this.meshpeek = null;
    this.resourceMap = null;
    this.convertOptions = {};
  }

  // The module to use (from createMeshpeek()); default: one shared module.
  setMeshpeek(meshpeek) {
    this.meshpeek = meshpeek;
    return this;
  }

  // Texture files by name (bytes: ArrayBuffer or typed array), looked up by
  // meshpeek's rules (case-insensitive, 8.3 short names) before any request.
  setResourceMap(map) {
    this.resourceMap = map;
    return this;
  }

  // Options of the conversion: { pose: 'keyframer' | 'mesh', normals: 'smooth' | 'always', up: 'z' | 'y' }.
  setConvertOptions(options) {
    this.convertOptions = { ...options };
    return this;
  }

  async module() {
    if (this.meshpeek) return this.meshpeek;
    if (!shared) shared = createMeshpeek();
    return shared;
  }

  load(url, onLoad, onProgress, onError) {
    const path = this.path !== '' ? this.path : LoaderUtils.extractUrlBase(url);
    const resourcePath = this.resourcePath || path;
    const fail = (error) => {
      if (onError) onError(error);
      else console.error(error);
      this.manager.itemError(url);
      this.manager.itemEnd(url);
    };
    const loader = new FileLoader(this.manager);
    loader.setPath(this.path);
    loader.setResponseType('arraybuffer');
    loader.setRequestHeader(this.requestHeader);
    loader.setWithCredentials(this.withCredentials);
    this.manager.itemStart(url);
    loader.load(url, (buffer) => {
      const name = decodeURIComponent(url.split(/[?#]/)[0].split('/').pop() || 'model.3ds');
      this.parseAsync(buffer, resourcePath, name).then((result) => {
        onLoad(result);
        this.manager.itemEnd(url);
      }, fail);
    }, onProgress, fail);
  }

  // parse(buffer, resourcePath, onLoad, onError): textures come from the
  // resource map, then from resourcePath (through the manager's URL modifier).
  parse(buffer, resourcePath, onLoad, onError) {
    this.parseAsync(buffer, resourcePath, 'model.3ds').then(onLoad, onError || ((e) => console.error(e)));
  }

  async parseAsync(buffer, resourcePath = '', name = 'model.3ds') {
    const mp = await this.module();
    const files = new Map();
    for (const [key, bytes] of Object.entries(this.resourceMap || {})) files.set(key, bytes);
    const options = { ...this.convertOptions, name, files };
    let converted = mp.toParts(buffer, options);
    if (!converted.document) throw meshpeekError(converted.error);
    // Maps not among the given files: asked from resourcePath, then converted again.
    const missing = [...new Set(converted.maps.filter((m) => m.found === '').map((m) => m.file))];
    if (missing.length > 0 && resourcePath !== null) {
      const fetched = await Promise.all(missing.map((file) => this.fetchTexture(resourcePath, file)));
      let any = false;
      fetched.forEach((bytes, i) => {
        if (bytes) files.set(missing[i].split(/[\\/]/).pop(), bytes), any = true;
      });
      if (any) converted = mp.toParts(buffer, options);
      if (!converted.document) throw meshpeekError(converted.error);
    }
    const built = await buildScene(converted.document);
    // `gltf`: the scene's parts as three's glTF reader names them, with the
    // document's JSON records (nodes, meshes and accessors are tables of `document`).
    const gltf = { scene: built.scene, scenes: [built.scene], animations: built.animations, cameras: built.cameras,
                   asset: converted.document.json.asset, json: converted.document.json, userData: {} };
    const result = { scene: built.scene, animations: built.animations, cameras: built.cameras, gltf,
                     document: converted.document, report: converted.report, warnings: converted.warnings,
                     error: converted.error, maps: converted.maps };
    // The same conversion as a .glb, made when asked for (a download, say).
    let glb;
    Object.defineProperty(result, 'glb', { enumerable: true, get: () => (glb ??= mp.toGlb(buffer, options).glb) });
    return result;
  }

  // A map's file from resourcePath: its name as the material gives it, then
  // in lower and in upper case (a web server's names are case-sensitive,
  // the format's are not). null when none answers.
  async fetchTexture(resourcePath, file) {
    const base = file.split(/[\\/]/).pop();
    for (const name of new Set([base, base.toLowerCase(), base.toUpperCase()])) {
      const url = this.manager.resolveURL(resourcePath + encodeURIComponent(name));
      try {
        const response = await fetch(url, { credentials: this.withCredentials ? 'include' : 'same-origin' });
        if (response.ok) return new Uint8Array(await response.arrayBuffer());
      } catch (error) {
        // the next spelling
      }
    }
    return null;
  }
}

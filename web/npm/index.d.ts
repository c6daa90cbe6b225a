// meshpeek in WebAssembly: the .3DS loader, meshpeek-json's documents and
// meshpeek-gltf's conversion. Every result lives in JavaScript-owned memory
// (nothing to free); see README.md.

export type Bytes = ArrayBuffer | ArrayBufferView;

/** The loader's outcome: code 0 (loaded), 1 to 5 (no scene), 6 (damaged: loaded as far as it was whole). */
export interface MeshpeekError {
  code: number;
  message: string;
}

/** Damage found in the file: its log line's text and the chunk where it was found. */
export interface Warning {
  text: string;
  /** Offset in the file of the chunk's header. */
  offset: number;
  /** Chunk identifiers from the top-level chunk (0x4D4D) down to that chunk. */
  chunkPath: number[];
}

export interface MeshObject {
  name: string;
  visible: boolean;
  trackIndex: number;
  translation: [number, number, number];
  /** The 3 × 3 rotation, row by row. */
  rotation: number[];
  /** x, y, z per vertex, as the scene's records hold them: the file's second value in Z, its third in Y. */
  positions: Float32Array;
  /** u, v per vertex (0 without a mapping list). */
  uvs: Float32Array;
  /** a, b, c per face, as read (a face may name a vertex beyond the list: see facesLeftOut). */
  faces: Uint16Array;
  /** Per face: its material's position in `materials`, 0xFFFF when no material list names the face. */
  faceMaterials: Uint16Array;
  /** Per face: bit 1 edge CA, 2 edge BC, 4 edge AB, 8 wrap U, 16 wrap V. */
  faceFlags: Uint16Array;
  /** Per face its smoothing-group mask (empty without `whole`, or when the file has none). */
  smoothingGroups: Uint32Array;
  /** x, y, z per face corner (9 per face), unit normals from the smoothing groups, in the positions' axes. */
  normals: Float32Array;
  /** Faces with a corner beyond the vertex list. */
  facesLeftOut: number;
}

export interface Material {
  name: string;
  ambientColor: [number, number, number];
  textureFile: string;
  textureAmount: number;
}

export interface Camera {
  name: string;
  position: [number, number, number];
  target: [number, number, number];
  roll: number;
  fov: number;
  positionTrack: number;
  targetTrack: number;
}

export interface Light {
  name: string;
}

/**
 * A track. Its key lists are one Float32Array each: per key its frame, flags,
 * tension, continuity, bias, ease to, ease from, then its values (position
 * and scale: x, y, z; rotation: angle, axis x, y, z; fov; roll).
 */
export interface Track {
  name: string;
  trackNumber: number;
  parent: number;
  type: number;
  pivot: [number, number, number];
  positionKeys: Float32Array;
  rotationKeys: Float32Array;
  scaleKeys: Float32Array;
  fovKeys: Float32Array;
  rollKeys: Float32Array;
  morphKeys: { frame: number; objectName: string }[];
}

export interface Scene {
  memoryUsed: number;
  startFrame: number;
  endFrame: number;
  frameCount: number;
  objects: MeshObject[];
  materials: Material[];
  cameras: Camera[];
  lights: Light[];
  tracks: Track[];
  /** The up axis the call was given (the records are as read either way). */
  up: 'z' | 'y';
}

export interface LoadOptions {
  /** true: the debug log as bytes; a function: each block of it (a view valid during the call; return false to drop the rest). */
  log?: boolean | ((block: Uint8Array) => boolean | void);
  /** Also read the whole scene (smoothing groups for the normals). */
  whole?: boolean;
  /** The file name the log's header shows, as meshpeek shows the name it is given (default "model.3ds"). */
  name?: string;
  /** The file's up axis, as meshpeek-gltf's --up: accepted for the same calls as toGlb's; the records stay as read, `scene.up` tells it. */
  up?: 'z' | 'y';
}

export interface LoadResult {
  ok: boolean;
  error: MeshpeekError;
  warnings: Warning[];
  /** The debug log, byte for byte what meshpeek writes (with `log: true`). */
  log: Uint8Array | null;
  /** null for codes 1 to 5. */
  scene: Scene | null;
}

/** Texture files by name, relative to the model's folder. */
export type Files = Record<string, Bytes> | Map<string, Bytes>;

export interface JsonOptions {
  /** --full: the whole scene and the geometry. */
  full?: boolean;
  /** --normals (implies full). */
  normals?: boolean;
  /** --frame N (implies full). */
  frame?: number;
  /** The document's "Source" (default "model.3ds"); textures are looked up beside it in `files`. */
  name?: string;
  files?: Files;
}

export interface JsonResult {
  ok: boolean;
  error: MeshpeekError;
  warnings: Warning[];
  /** meshpeek-json's document, as its text. */
  json: string | null;
}

export interface GlbOptions {
  /** The model's name (for the texture lookup and the report); default "model.3ds". */
  name?: string;
  /** The textures, found by meshpeek-gltf's rules: case-insensitive, 8.3 short names. */
  files?: Files;
  /** --pose */
  pose?: 'keyframer' | 'mesh';
  /** --normals */
  normals?: 'smooth' | 'always';
  /** --up: 'z' (the format's own, default) or 'y' (a file written Y-up: its axes kept as stored). */
  up?: 'z' | 'y';
}

export interface MapLookup {
  material: number;
  materialName: string;
  /** Position among the material's maps; -1 for the scene's texture file name. */
  map: number;
  file: string;
  /** The file found, relative to the model's folder; "" when none. */
  found: string;
  match: number;
}

export interface GlbResult {
  ok: boolean;
  error: MeshpeekError;
  warnings: Warning[];
  /** The .glb; null when the file gave no scene. */
  glb: Uint8Array | null;
  /** meshpeek-gltf's report (--report's JSON). */
  report: any;
  reportText: string;
  maps: MapLookup[];
}

/**
 * The converted document as records and typed arrays (what MeshpeekLoader
 * builds from), all views of one ArrayBuffer: `json` holds glTF's records
 * other than nodes, meshes, accessors and buffer views, which are tables.
 */
export interface PartsDocument {
  /** glTF's JSON (materials, textures, samplers, images, cameras, lights, animations, scenes). */
  json: any;
  /** The buffer views' bytes as a .glb's binary chunk lays them out (each at a multiple of 4). */
  bin: Uint8Array;
  /** Per buffer view: its offset in `bin`, its length. */
  views: Uint32Array;
  /** Per accessor: its offset in `bin`, count, component type, components (1 to 4). */
  accessors: Uint32Array;
  /** Per accessor: min x y z, max x y z (a VEC3 accessor's; NaN for the others). */
  bounds: Float32Array;
  /** Per mesh: its first primitive, its primitive count. */
  meshes: Int32Array;
  /** Per primitive: position, normal, texcoord and indices accessors, material (-1: none). */
  primitives: Int32Array;
  /** Per node: translation x y z, rotation x y z w, scale x y z. */
  nodeTransforms: Float64Array;
  /** Per node: mesh, camera, light (-1: none), first child in `children`, child count. */
  nodeLinks: Int32Array;
  children: Int32Array;
  nodeNames: string[];
  meshNames: string[];
}

export interface PartsResult {
  ok: boolean;
  error: MeshpeekError;
  warnings: Warning[];
  /** null when the file gave no scene. */
  document: PartsDocument | null;
  report: any;
  reportText: string;
  maps: MapLookup[];
}

export interface Meshpeek {
  load(bytes: Bytes, options?: LoadOptions): LoadResult;
  toJson(bytes: Bytes, options?: JsonOptions): JsonResult;
  toGlb(bytes: Bytes, options?: GlbOptions): GlbResult;
  /** toGlb's conversion without the .glb: its records and arrays. */
  toParts(bytes: Bytes, options?: GlbOptions): PartsResult;
  memory(): { inUse: number; peak: number; heapSize: number };
}

export interface CreateOptions {
  /** The .wasm's bytes (default: read or fetched from beside index.js). */
  wasmBinary?: Bytes;
  /** Where to fetch the .wasm from. */
  wasmUrl?: string | URL;
}

export function createMeshpeek(options?: CreateOptions): Promise<Meshpeek>;
export default createMeshpeek;

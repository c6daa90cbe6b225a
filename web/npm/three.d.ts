import { AnimationClip, Camera, Group, Loader, LoadingManager } from 'three';

import { GlbOptions, MapLookup, Meshpeek, MeshpeekError, PartsDocument, Warning } from './index.js';

/** The scene's parts as three's glTF reader names them, with the document's JSON records. */
export interface MeshpeekGltf {
  scene: Group;
  scenes: Group[];
  animations: AnimationClip[];
  cameras: Camera[];
  asset: any;
  json: any;
  userData: Record<string, any>;
}

export interface MeshpeekLoadResult {
  scene: Group;
  animations: AnimationClip[];
  cameras: Camera[];
  gltf: MeshpeekGltf;
  /** The converted document the scene was built from. */
  document: PartsDocument;
  /** The same conversion as a .glb, made when first read. */
  readonly glb: Uint8Array | null;
  report: any;
  warnings: Warning[];
  error: MeshpeekError;
  maps: MapLookup[];
}

export class MeshpeekLoader extends Loader<MeshpeekLoadResult> {
  constructor(manager?: LoadingManager);
  setMeshpeek(meshpeek: Meshpeek | Promise<Meshpeek>): this;
  setResourceMap(map: Record<string, ArrayBuffer | ArrayBufferView>): this;
  setConvertOptions(options: Pick<GlbOptions, 'pose' | 'normals' | 'up'>): this;
  load(url: string, onLoad: (result: MeshpeekLoadResult) => void, onProgress?: (event: ProgressEvent) => void,
       onError?: (error: unknown) => void): void;
  parse(buffer: ArrayBuffer, resourcePath: string, onLoad: (result: MeshpeekLoadResult) => void,
        onError?: (error: unknown) => void): void;
  parseAsync(buffer: ArrayBuffer, resourcePath?: string | null, name?: string): Promise<MeshpeekLoadResult>;
}

import { AnimationClip, Camera, Group, Loader, LoadingManager } from 'three';
import { GLTF } from 'three/examples/jsm/loaders/GLTFLoader.js';

import { GlbOptions, MapLookup, Meshpeek, MeshpeekError, Warning } from './index.js';

export interface MeshpeekLoadResult {
  scene: Group;
  animations: AnimationClip[];
  cameras: Camera[];
  gltf: GLTF;
  glb: Uint8Array;
  report: any;
  warnings: Warning[];
  error: MeshpeekError;
  maps: MapLookup[];
}

export class MeshpeekLoader extends Loader<MeshpeekLoadResult> {
  constructor(manager?: LoadingManager);
  setMeshpeek(meshpeek: Meshpeek): this;
  setResourceMap(map: Record<string, ArrayBuffer | ArrayBufferView>): this;
  setConvertOptions(options: Pick<GlbOptions, 'pose' | 'normals' | 'up'>): this;
  load(url: string, onLoad: (result: MeshpeekLoadResult) => void, onProgress?: (event: ProgressEvent) => void,
       onError?: (error: unknown) => void): void;
  parse(buffer: ArrayBuffer, resourcePath: string, onLoad: (result: MeshpeekLoadResult) => void,
        onError?: (error: unknown) => void): void;
  parseAsync(buffer: ArrayBuffer, resourcePath?: string, name?: string): Promise<MeshpeekLoadResult>;
}

// Every function of the package's declarations (index.d.ts, three.d.ts),
// used as docs/web.md shows them; `tsc --noEmit` checks it (scripts/web.sh
// test). The @ts-expect-error lines are calls the declarations must refuse.
import { createMeshpeek, Meshpeek, PartsDocument } from 'meshpeek';
import createDefault from 'meshpeek';
import { MeshpeekLoader, MeshpeekLoadResult } from 'meshpeek/three';
import { AnimationMixer, Group, Scene } from 'three';

async function useTheModule(bytes: Uint8Array, png: Uint8Array): Promise<number> {
  const mp: Meshpeek = await createMeshpeek();
  const other = await createDefault({ wasmUrl: new URL('https://example.invalid/meshpeek.wasm') });
  await createMeshpeek({ wasmBinary: new ArrayBuffer(8) });

  const r = mp.load(bytes, { log: true, whole: true, name: 'ship.3ds', up: 'y' });
  let vertices = 0;
  if (r.ok && r.scene) {
    for (const o of r.scene.objects) vertices += o.positions.length / 3 + o.normals.length * 0 + o.faces.length * 0;
    const upAxis: 'z' | 'y' = r.scene.up;
    vertices += upAxis === 'y' ? 0 : r.scene.tracks.reduce((n, t) => n + t.positionKeys.length, 0);
  }
  const log: Uint8Array | null = r.log;
  const code: number = r.error.code + r.warnings.reduce((n, w) => n + w.offset + w.chunkPath.length, 0);
  mp.load(bytes, { log: (block: Uint8Array) => block.length > 0 });

  const files = { 'textures/wood.png': png };
  const j = mp.toJson(bytes, { full: true, name: 'ship.3ds', files });
  const text: string | null = j.json;
  const g = mp.toGlb(bytes, { name: 'ship.3ds', files: new Map([['wood.png', png]]), pose: 'keyframer', normals: 'smooth', up: 'z' });
  const glb: Uint8Array | null = g.glb;
  const reportText: string = g.reportText + g.maps.map((m) => `${m.materialName} ${m.file} ${m.found}`).join();
  const parts = mp.toParts(bytes, { pose: 'mesh', up: 'y' });
  const document: PartsDocument | null = parts.document;
  const tables = document ? document.accessors.length + document.nodeTransforms.length + document.nodeNames.length : 0;
  const { inUse, peak, heapSize } = mp.memory();
  // @ts-expect-error: the up axis is 'z' or 'y'
  mp.toGlb(bytes, { up: 'x' });
  // @ts-expect-error: the pose is 'keyframer' or 'mesh'
  mp.toParts(bytes, { pose: 'bind' });
  other.memory();
  return vertices + code + (log ? log.length : 0) + (text ? text.length : 0) + (glb ? glb.length : 0) +
         reportText.length + tables + inUse + peak + heapSize;
}

async function useTheLoader(scene: Scene, arrayBuffer: ArrayBuffer, bytes: Uint8Array): Promise<void> {
  const mp = await createMeshpeek();
  const loader = new MeshpeekLoader()
      .setMeshpeek(mp)
      .setResourceMap({ 'wood.png': bytes })
      .setConvertOptions({ pose: 'keyframer', up: 'y' });
  loader.load('models/ship.3ds', (r: MeshpeekLoadResult) => {
    scene.add(r.scene);
    const mixer = new AnimationMixer(r.scene);
    for (const clip of r.animations) mixer.clipAction(clip).play();
    console.log(r.cameras.length, r.report, r.warnings.length, r.maps.length, r.error.code, r.gltf.scenes.length);
  }, undefined, (error) => console.log(error));
  const r = await loader.loadAsync('models/ship.3ds');
  const group: Group = r.scene;
  const glb: Uint8Array | null = r.glb;
  console.log(group.children.length, glb ? glb.length : 0, r.document.meshNames.length);
  loader.parse(arrayBuffer, 'models/', (result) => scene.add(result.scene), (error) => console.log(error));
  await loader.parseAsync(arrayBuffer, null, 'ship.3ds');
  // @ts-expect-error: the loader's options are the conversion's
  loader.setConvertOptions({ files: {} });
}

export { useTheLoader, useTheModule };

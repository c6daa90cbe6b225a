// The page in headless Chromium (Debian's, driven by playwright-core, with
// software GL): a dropped model is drawn in its colours, the panel counts
// what meshpeek-json counts, the offered .glb passes the validator, and a
// PNG and a truncated file get their messages. No request leaves the page's
// own server.
//
// Run by scripts/web.sh test, which sets MESHPEEK_SITE (build/web/site),
// MESHPEEK_NATIVE and MESHPEEK_MODULES (build/web/node_modules).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';

import { compareGlb, compareValues, parseGlb } from './glb_compare.mjs';
import { serve } from './static_server.mjs';

const root = join(dirname(new URL(import.meta.url).pathname), '..', '..');
const site = resolve(process.env.MESHPEEK_SITE || join(root, 'build/web/site'));
const native = resolve(process.env.MESHPEEK_NATIVE || join(root, 'build/web/native'));
const modules = resolve(process.env.MESHPEEK_MODULES || join(root, 'build/web/node_modules'));
const require = createRequire(join(modules, 'x.js'));
const { chromium } = require('playwright-core');
const validator = require('gltf-validator');

// A .3DS file written here, chunk by chunk: one square of two faces in the
// file's XY plane (Z up, facing up), its one material pure green (diffuse 0, 255, 0).
function chunk(id, ...parts) {
  const body = Buffer.concat(parts);
  const head = Buffer.alloc(6);
  head.writeUInt16LE(id, 0);
  head.writeUInt32LE(6 + body.length, 2);
  return Buffer.concat([head, body]);
}
const text = (s) => Buffer.from(s + '\0', 'latin1');
const u16 = (...v) => { const b = Buffer.alloc(2 * v.length); v.forEach((x, i) => b.writeUInt16LE(x, 2 * i)); return b; };
const f32 = (...v) => { const b = Buffer.alloc(4 * v.length); v.forEach((x, i) => b.writeFloatLE(x, 4 * i)); return b; };
const greenSquare = chunk(0x4d4d, chunk(0x0002, Buffer.from([3, 0, 0, 0])), chunk(0x3d3d,
  chunk(0xafff, chunk(0xa000, text('GREEN')), chunk(0xa020, chunk(0x0011, Buffer.from([0, 255, 0])))),
  chunk(0x4000, text('SQUARE'), chunk(0x4100,
    chunk(0x4110, u16(4), f32(-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0)),
    chunk(0x4120, u16(2), u16(0, 1, 2, 7, 0, 2, 3, 7), chunk(0x4130, text('GREEN'), u16(2, 0, 1)))))));

const real = '/usr/share/assimp/models/3DS';  // Debian's assimp-testmodels
let server, browser;
const foreign = [];
before(async () => {
  server = await serve(site);
  browser = await chromium.launch({ executablePath: process.env.MESHPEEK_CHROMIUM || '/usr/bin/chromium',
                                    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox'] });
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function openPage() {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 }, acceptDownloads: true });
  page.on('request', (r) => { if (!r.url().startsWith(server.url) && !r.url().startsWith('blob:') &&
                                   !r.url().startsWith('data:')) foreign.push(r.url()); });
  await page.goto(server.url);
  return page;
}

// Drops `files` ([{ name, bytes }]) on the view, as a drag from the desktop does.
async function drop(page, files) {
  await page.evaluate((files) => {
    const transfer = new DataTransfer();
    for (const f of files) transfer.items.add(new File([new Uint8Array(f.bytes)], f.name));
    document.getElementById('view').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files.map((f) => ({ name: f.name, bytes: [...f.bytes] })));
  await page.waitForFunction(() => ['ready', 'damaged', 'error'].includes(document.body.dataset.status), null,
                             { timeout: 30000 });
}

test('a dropped model is drawn in its colours where it is, the background elsewhere', async () => {
  const page = await openPage();
  await drop(page, [{ name: 'green.3ds', bytes: greenSquare }]);
  assert.equal(await page.evaluate(() => document.body.dataset.status), 'ready');
  await page.waitForTimeout(300);
  const box = await page.locator('#canvas').boundingBox();
  const [r, g, b] = await page.evaluate(([x, y]) => window.meshpeekPage.pixel(x, y), [box.width / 2, box.height / 2]);
  assert.ok(g > 60 && g > 2 * r && g > 2 * b, `the square's middle is green: ${[r, g, b]}`);
  const corner = await page.evaluate(() => window.meshpeekPage.pixel(5, 5));
  assert.ok(!(corner[1] > 2 * corner[0]), `the corner is not green: ${corner}`);
  const rows = await page.$$eval('#objects tr', (trs) => trs.slice(1).map((tr) => [...tr.cells].map((c) => c.textContent)));
  assert.deepEqual(rows, [['SQUARE', '4', '2']]);
  await page.close();
});

test('the panel counts what meshpeek-json counts, and the offered .glb is valid', async () => {
  const page = await openPage();
  const sample = join(root, 'samples/scene.3ds');
  await drop(page, [{ name: 'scene.3ds', bytes: readFileSync(sample) }]);
  assert.equal(await page.evaluate(() => document.body.dataset.status), 'ready');
  const doc = JSON.parse(spawnSync(join(native, 'tools/meshpeek-json/meshpeek-json'), [sample]).stdout);
  const rows = await page.$$eval('#objects tr', (trs) => trs.slice(1).map((tr) => [...tr.cells].map((c) => c.textContent)));
  assert.deepEqual(rows, doc.Objects.map((o) => [o.Name, String(o.VertexCount), String(o.FaceCount)]));
  const counts = await page.textContent('#counts');
  assert.match(counts, new RegExp(`${doc.MaterialCount} materials, ${doc.CameraCount} cameras, ${doc.LightCount} lights, ` +
                                  `${doc.TrackCount} tracks`));
  assert.ok((await page.$$('#camera option')).length >= 1 + doc.CameraCount);
  assert.equal(await page.isDisabled('#play'), false, 'the animation can be played');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#getGlb')]);
  const glb = readFileSync(await download.path());
  const report = await validator.validateBytes(new Uint8Array(glb), { uri: 'scene.glb', maxIssues: 0 });
  assert.equal(report.issues.numErrors, 0, JSON.stringify(report.issues.messages.slice(0, 3)));
  await page.close();
});

// The up toggle converts the open model again with the converter's up axis:
// the offered .glb is then meshpeek-gltf --up y's, and back again --up z's.
test('Up: Y converts the model again as meshpeek-gltf --up y does, Up: Z as --up z', async () => {
  const page = await openPage();
  const sample = join(root, 'samples/scene.3ds');
  // With its texture, which meshpeek-gltf finds beside it.
  await drop(page, [{ name: 'scene.3ds', bytes: readFileSync(sample) },
                    { name: 'WAVES.BMP', bytes: readFileSync(join(root, 'samples/WAVES.BMP')) }]);
  for (const [up, label] of [['y', 'Up: Y'], ['z', 'Up: Z']]) {
    await page.click('#up');
    await page.waitForFunction(() => document.body.dataset.status === 'ready', null, { timeout: 30000 });
    assert.equal(await page.textContent('#up'), label);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#getGlb')]);
    const offered = readFileSync(await download.path());
    const run = spawnSync(join(native, 'tools/meshpeek-gltf/meshpeek-gltf'), ['--quiet', '--threads', '1', '--up', up, sample, '-o', '-']);
    assert.equal(run.status, 0);
    assert.deepEqual(compareGlb(parseGlb(run.stdout), parseGlb(offered), 1e-5), [], `up ${up}`);
  }
  await page.close();
});

test('a PNG is said not to be a .3DS file, a truncated file to be damaged and where', async () => {
  const page = await openPage();
  const png = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000', 'hex');
  await drop(page, [{ name: 'picture.png', bytes: png }]);
  assert.equal(await page.evaluate(() => document.body.dataset.status), 'error');
  assert.match(await page.textContent('#message'), /picture\.png is not a \.3DS file: it looks like a PNG image/);

  const scene = readFileSync(join(root, 'samples/scene.3ds'));
  await drop(page, [{ name: 'cut.3ds', bytes: scene.subarray(0, Math.floor(scene.length * 0.6)) }]);
  assert.equal(await page.evaluate(() => document.body.dataset.status), 'damaged');
  const message = await page.textContent('#message');
  assert.match(message, /cut\.3ds is damaged: what could be read is shown/);
  assert.match(message, /at offset \d+ \(0x[0-9A-F]{6}\), in chunks 4D4D › /);
  assert.ok((await page.$$('#warnings tr')).length > 1);
  await page.close();
});

// A .zip of a folder: the model at its top, its texture in a folder beside
// it (in another case), found by the converter's rules and drawn.
test('a dropped .zip gives the model with its texture found in the archive', { skip: !existsSync(real) }, async () => {
  const { zipSync } = require('fflate');
  const zip = zipSync({ 'cube/cube_with_diffuse_texture.3DS': readFileSync(join(real, 'cube_with_diffuse_texture.3DS')),
                        'cube/maps/test.png': readFileSync(join(real, 'test.png')) });
  const page = await openPage();
  await drop(page, [{ name: 'cube.zip', bytes: Buffer.from(zip) }]);
  assert.equal(await page.evaluate(() => document.body.dataset.status), 'ready');
  const rows = await page.$$eval('#materials tr', (trs) => trs.slice(1).map((tr) => [...tr.cells].map((c) => c.textContent)));
  assert.deepEqual(rows, [['01 - Default', 'TEST.PNG → maps/test.png']]);
  assert.ok(await page.evaluate(() => {
    let textured = false;
    window.meshpeekPage.state.gltf.scene.traverse((o) => { textured = textured || (o.isMesh && !!o.material.map); });
    return textured;
  }));
  await page.close();
});

// The package's three.js loader in the page's browser: load(url) fetches
// the model and the texture its material names (in another case than the
// server's file), parse() takes bytes; a PNG is refused with the loader's code.
test('MeshpeekLoader gives a three.js scene with its textures and animation, and errors with codes', async () => {
  const page = await openPage();
  await page.route('**/models/*', (route) => {
    const name = decodeURIComponent(new URL(route.request().url()).pathname.split('/').pop());
    const path = name === 'scene.3ds' ? join(root, 'samples', name) : join(real, name);
    try {
      route.fulfill({ status: 200, body: readFileSync(path) });
    } catch (error) {
      route.fulfill({ status: 404, body: '' });
    }
  });
  const result = await page.evaluate(async (withTexture) => {
    const { MeshpeekLoader } = await import('./meshpeek/three.js');
    const loader = new MeshpeekLoader();
    const scene = await loader.loadAsync('models/scene.3ds');
    let meshes = 0, cameras = 0, lights = 0;
    scene.scene.traverse((o) => { meshes += o.isMesh ? 1 : 0; cameras += o.isCamera ? 1 : 0; lights += o.isLight ? 1 : 0; });
    let textured = null;
    if (withTexture) {
      const cube = await loader.loadAsync('models/cube_with_diffuse_texture.3DS');
      textured = { maps: cube.maps, hasMap: false };
      cube.scene.traverse((o) => { if (o.isMesh && o.material.map) textured.hasMap = true; });
      // The same from bytes, the texture given by a resource map under another case.
      const bytes = await (await fetch('models/cube_with_diffuse_texture.3DS')).arrayBuffer();
      const png = new Uint8Array(await (await fetch('models/test.png')).arrayBuffer());
      const mapped = await new MeshpeekLoader().setResourceMap({ 'Test.Png': png }).parseAsync(bytes, null);
      textured.mappedMaps = mapped.maps.map((m) => [m.file, m.found]);
    }
    const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]).buffer;
    const refused = await loader.parseAsync(png, '').then(() => null, (e) => ({ name: e.name, code: e.code }));
    return { meshes, cameras, lights, clips: scene.animations.length, textured, refused };
  }, existsSync(real));
  const doc = JSON.parse(spawnSync(join(native, 'tools/meshpeek-json/meshpeek-json'), [join(root, 'samples/scene.3ds')]).stdout);
  assert.ok(result.meshes >= doc.ObjectCount, `${result.meshes} meshes`);
  assert.equal(result.cameras, doc.CameraCount);
  assert.equal(result.lights, doc.LightCount);
  assert.equal(result.clips, 1);
  if (result.textured) {
    assert.deepEqual(result.textured.maps.map((m) => [m.file, m.found]), [['TEST.PNG', 'TEST.PNG']]);
    assert.ok(result.textured.hasMap, 'the material has its texture');
    assert.deepEqual(result.textured.mappedMaps, [['TEST.PNG', 'Test.Png']]);
  }
  assert.deepEqual(result.refused, { name: 'MeshpeekError', code: 5 });
  await page.close();
});

// What a three.js scene holds, for comparing two readers' scenes: per mesh,
// camera and light (in traversal order) its world matrix and what it is
// made of, and the world matrices at five times of each animation clip.
// Runs in the page (its text is handed to page.evaluate).
async function summarise(THREE, built) {
  const parts = [];
  built.scene.traverse((o) => { if (o.isMesh || o.isCamera || o.isLight) parts.push(o); });
  const worlds = () => (built.scene.updateMatrixWorld(true), parts.map((o) => [...o.matrixWorld.elements]));
  const values = (attribute) => (attribute ? [...attribute.array] : null);
  const items = parts.map((o) => {
    if (o.isCamera) return { camera: [o.fov, o.aspect, o.near] };
    if (o.isLight) return { light: [o.type, o.color.toArray(), o.intensity, o.distance, o.decay, o.angle ?? 0, o.penumbra ?? 0] };
    const g = o.geometry, m = o.material;
    return {
      position: values(g.attributes.position), normal: values(g.attributes.normal), uv: values(g.attributes.uv),
      index: values(g.index),
      material: { type: m.type, name: m.name, color: m.color.toArray(), opacity: m.opacity, transparent: m.transparent,
                  side: m.side, metalness: m.metalness, roughness: m.roughness, emissive: m.emissive.toArray(),
                  flat: m.flatShading, depthWrite: m.depthWrite, specular: m.specularIntensity ?? null,
                  specularColor: m.specularColor ? m.specularColor.toArray() : null,
                  map: m.map ? [m.map.image.width, m.map.image.height, m.map.wrapS, m.map.wrapT, m.map.flipY,
                                m.map.colorSpace, ...m.map.offset.toArray(), ...m.map.repeat.toArray(), m.map.rotation] : null,
                  emissiveMap: !!m.emissiveMap, specularColorMap: !!m.specularColorMap },
    };
  });
  const rest = worlds();
  const poses = built.animations.map((clip) => {
    const mixer = new THREE.AnimationMixer(built.scene);
    mixer.clipAction(clip).play();
    const at = [0, 0.13, 0.5, 0.77, 1].map((f) => {
      mixer.setTime(f * clip.duration);
      return worlds();
    });
    mixer.stopAllAction();
    mixer.uncacheRoot(built.scene);
    return { duration: clip.duration, at };
  });
  return { items, rest, poses, cameras: built.cameras.length };
}

// The package's loader builds its three.js objects itself, from the
// module's arrays; three's own glTF reader (GLTFLoader), reading the native
// meshpeek-gltf's .glb of the same file, is the outside reader it is held
// to: the same meshes, cameras and lights in the same places, made of the
// same numbers and materials, moving alike through the animation; with
// --up y and --pose mesh too.
test('MeshpeekLoader builds what GLTFLoader builds from meshpeek-gltf\'s .glb, with up y and the mesh pose', async () => {
  const models = [join(root, 'samples/scene.3ds'), join(root, 'samples/box.3ds')];
  if (existsSync(real)) for (const f of readdirSync(real).filter((f) => /\.3ds$/i.test(f))) models.push(join(real, f));
  const work = mkdtempSync(join(tmpdir(), 'meshpeek-three-'));
  const page = await openPage();
  try {
    for (const model of models) {
      const folder = dirname(model), name = basename(model);
      const textures = {};
      for (const f of readdirSync(folder).filter((f) => /\.(png|jpe?g|bmp)$/i.test(f)))
        textures[f] = readFileSync(join(folder, f)).toString('base64');
      const cases = [[], ['--up', 'y'], ['--pose', 'mesh']].map((args, i) => {
        const out = join(work, `native${i}.glb`);
        const run = spawnSync(join(native, 'tools/meshpeek-gltf/meshpeek-gltf'), ['--quiet', '--threads', '1', ...args, name, '-o', out],
                              { cwd: folder });
        assert.equal(run.status, 0, `${name}: ${run.stderr}`);
        return { args, options: args.length ? { [args[0].slice(2)]: args[1] } : {}, glb: readFileSync(out).toString('base64') };
      });
      const results = await page.evaluate(async ({ model, name, textures, cases, summariseText }) => {
        const THREE = await import('three');
        const { MeshpeekLoader } = await import('./meshpeek/three.js');
        const { GLTFLoader } = await import('three/addons/loaders/GLTFLoader.js');
        const summarise = eval(`(${summariseText})`);
        const bytes = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
        const map = Object.fromEntries(Object.entries(textures).map(([k, v]) => [k, bytes(v)]));
        const out = [];
        for (const c of cases) {
          const built = await new MeshpeekLoader().setResourceMap(map).setConvertOptions(c.options)
              .parseAsync(bytes(model).buffer, null, name);
          const read = await new GLTFLoader().parseAsync(bytes(c.glb).buffer, '');
          out.push([await summarise(THREE, built), await summarise(THREE, read)]);
        }
        return out;
      }, { model: readFileSync(model).toString('base64'), name, textures, cases, summariseText: summarise.toString() });
      results.forEach(([ours, theirs], i) => {
        assert.ok(ours.items.length > 0, `${name}: something built`);
        assert.deepEqual(compareValues(theirs, ours, 1e-5), [], `${name} ${cases[i].args.join(' ')}`);
      });
    }
  } finally {
    await page.close();
    rmSync(work, { recursive: true, force: true });
  }
});

test('the page asked no other host for anything', () => {
  assert.deepEqual(foreign, []);
});

// meshpeek's page: a .3DS file (or several, a folder, a .zip with the model
// and its textures) converted in a worker by meshpeek's WebAssembly module
// and shown with three.js. Nothing leaves the browser, and nothing is asked
// of any other host: three.js and fflate are copies in vendor/.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';

const $ = (id) => document.getElementById(id);
const FPS = 30;  // the converter's frames per second

// ---------------------------------------------------------------------------
// The 3D view

const canvas = $('canvas');
const renderer = new THREE.WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
renderer.setPixelRatio(Math.min(window.devicePixelRatio, 2));
const scene = new THREE.Scene();
scene.background = new THREE.Color(0xdfe3e6);
const orbitCamera = new THREE.PerspectiveCamera(45, 1, 0.01, 1000);
orbitCamera.position.set(3, 2, 4);
const controls = new OrbitControls(orbitCamera, canvas);
controls.enableDamping = true;
const grid = new THREE.GridHelper(10, 10, 0x888888, 0xbbbbbb);
scene.add(grid);
const defaultLights = new THREE.Group();
defaultLights.add(new THREE.HemisphereLight(0xffffff, 0x667788, 1.6));
const sun = new THREE.DirectionalLight(0xffffff, 1.8);
sun.position.set(3, 5, 4);
defaultLights.add(sun);
scene.add(defaultLights);
const ambient = new THREE.AmbientLight(0xffffff, 0.4);  // beside the file's lights, which may light little
scene.add(ambient);
const root = new THREE.Group();  // turned for the up axis
scene.add(root);

const state = {
  status: 'idle', model: null, gltf: null, mixer: null, action: null, clip: null, playing: false, upY: false,
  cameras: [], fileLights: [], camera: orbitCamera, summary: null, urls: [], files: null, job: 0, frames: 0,
};

function resize() {
  const { clientWidth: w, clientHeight: h } = canvas;
  if (canvas.width !== Math.floor(w * renderer.getPixelRatio()) || canvas.height !== Math.floor(h * renderer.getPixelRatio()))
    renderer.setSize(w, h, false);
  for (const c of [orbitCamera, ...state.cameras]) {
    if (c.isPerspectiveCamera) {
      c.aspect = w / Math.max(1, h);
      c.updateProjectionMatrix();
    }
  }
}

const clock = new THREE.Clock();
function animate() {
  requestAnimationFrame(animate);
  resize();
  const dt = clock.getDelta();
  if (state.mixer && state.playing) {
    state.mixer.update(dt);
    showTime();
  }
  if (state.camera === orbitCamera) controls.update();
  renderer.render(scene, state.camera);
  state.frames++;
}
animate();

// Puts the orbit camera where the whole model is in view.
function frameScene() {
  const box = new THREE.Box3().setFromObject(root);
  if (box.isEmpty()) return;
  const size = box.getSize(new THREE.Vector3()).length() || 1;
  const centre = box.getCenter(new THREE.Vector3());
  controls.target.copy(centre);
  const direction = new THREE.Vector3(0.6, 0.45, 0.8).normalize();
  resize();  // the aspect first: a narrow view (a phone) needs the scene's width in view too
  const distance = size / (2 * Math.tan((orbitCamera.fov * Math.PI) / 360)) / Math.min(1, orbitCamera.aspect) * 1.1;
  orbitCamera.position.copy(centre).addScaledVector(direction, distance);
  orbitCamera.near = distance / 1000;
  orbitCamera.far = distance * 100;
  orbitCamera.updateProjectionMatrix();
  grid.scale.setScalar(Math.max(size, 1e-3) / 5);
  grid.position.set(centre.x, box.min.y, centre.z);
  selectCamera(-1);
}

// Which of the file's axes is up: Z (the format's own, which the converter
// turns into glTF's Y) or Y (a file made with Y up, converted with the
// converter's up axis y: its axes kept as stored). A change converts the
// open model again.
function setUp(upY) {
  state.upY = upY;
  $('up').textContent = upY ? 'Up: Y' : 'Up: Z';
}

// Smooth: the normals of the smoothing groups (the converter writes none for
// faceted faces, which three.js then shades flat); off: every face flat.
function setSmooth(smooth) {
  root.traverse((o) => {
    if (!o.isMesh) return;
    for (const m of Array.isArray(o.material) ? o.material : [o.material]) {
      if (m.userData.fileFlat === undefined) m.userData.fileFlat = m.flatShading;
      m.flatShading = smooth ? m.userData.fileFlat : true;
      m.needsUpdate = true;
    }
  });
}

function setFileLights(on) {
  const any = state.fileLights.length > 0;
  for (const l of state.fileLights) l.visible = on;
  defaultLights.visible = !(on && any);
}

function selectCamera(index) {
  state.camera = index >= 0 && state.cameras[index] ? state.cameras[index] : orbitCamera;
  controls.enabled = state.camera === orbitCamera;
  $('camera').value = String(state.camera === orbitCamera ? -1 : index);
  resize();
}

// ---------------------------------------------------------------------------
// Animation

function showTime() {
  if (!state.action) return;
  const frame = Math.round((state.action.time % Math.max(state.clip.duration, 1e-9)) * FPS);
  $('time').value = String(frame);
  $('frameNumber').textContent = `frame ${frame + (state.summary.frames ? state.summary.frames.start : 0)}`;
}

function setPlaying(playing) {
  state.playing = playing && !!state.action;
  $('play').textContent = state.playing ? 'Pause' : 'Play';
}

function seek(frame) {
  if (!state.action) return;
  state.action.time = frame / FPS;
  state.mixer.update(0);
  showTime();
}

// ---------------------------------------------------------------------------
// The panel

const hex = (n, width = 4) => n.toString(16).toUpperCase().padStart(width, '0');
const escape = (text) => String(text).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

function table(id, head, rows) {
  $(id).innerHTML = `<tr>${head.map((h) => `<th>${h}</th>`).join('')}</tr>` +
      rows.map((r) => `<tr>${r.map((c) => (typeof c === 'number' ? `<td class="number">${c.toLocaleString('en')}</td>`
                                                                  : `<td>${c}</td>`)).join('')}</tr>`).join('');
}

function nodeTree(object) {
  const kind = object.isMesh ? 'mesh' : object.isCamera ? 'camera' : object.isLight ? 'light' : object.isBone ? 'bone' : '';
  const children = object.children.filter((c) => !c.isMesh || c.name || object.children.length === 1);
  const label = `${escape(object.name || '(unnamed)')}${kind ? ` <small>${kind}</small>` : ''}`;
  return `<li>${label}${children.length ? `<ul>${children.map(nodeTree).join('')}</ul>` : ''}</li>`;
}

function showPanel(summary, gltf) {
  const total = (k) => summary.objects.reduce((s, o) => s + o[k], 0);
  $('counts').textContent = `— ${summary.objects.length} objects, ${total('vertices').toLocaleString('en')} vertices, ` +
      `${total('faces').toLocaleString('en')} faces, ${summary.materials.length} materials, ${summary.cameras.length} cameras, ` +
      `${summary.lights.length} lights, ${summary.tracks} tracks`;
  $('tree').innerHTML = gltf ? `<ul>${gltf.scene.children.map(nodeTree).join('')}</ul>` : '';
  table('objects', ['Object', 'Vertices', 'Faces'], summary.objects.map((o) => [escape(o.name), o.vertices, o.faces]));
  const rows = [];
  summary.materials.forEach((m, i) => {
    const maps = summary.maps.filter((x) => x.material === i);
    if (maps.length === 0) rows.push([escape(m.name), '—']);
    for (const x of maps) {
      rows.push([escape(m.name), x.found ? `<span class="found">${escape(x.file)} → ${escape(x.found)}</span>`
                                         : `<span class="missing">${escape(x.file)} (missing)</span>`]);
    }
  });
  table('materials', ['Material', 'Map'], rows);
  $('warningCount').textContent = summary.warnings.length ? `(${summary.warnings.length})` : '';
  table('warnings', ['Offset', 'Chunks', 'Warning'], summary.warnings.map((w) => [
    `0x${hex(w.offset, 6)}`, w.chunkPath.map((id) => hex(id)).join(' › '), escape(w.text)]));
}

function clearPanel() {
  for (const id of ['tree', 'objects', 'materials', 'warnings']) $(id).innerHTML = '';
  $('counts').textContent = $('warningCount').textContent = '';
}

function offerDownloads(name, glb, json, log) {
  for (const url of state.urls) URL.revokeObjectURL(url);
  state.urls = [];
  const stem = name.replace(/\.[^.]*$/, '') || 'model';
  const offer = (id, bytes, type, file) => {
    const a = $(id);
    if (!bytes) {
      a.classList.add('disabled');
      a.removeAttribute('href');
      return;
    }
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    state.urls.push(url);
    a.href = url;
    a.download = file;
    a.classList.remove('disabled');
  };
  offer('getGlb', glb, 'model/gltf-binary', `${stem}.glb`);
  offer('getJson', json, 'application/json', `${stem}.json`);
  offer('getLog', log, 'text/plain', '3dsload.log');
}

// ---------------------------------------------------------------------------
// Messages

function say(text) { $('status').textContent = text; }

function showMessage(text, damaged = false) {
  const m = $('message');
  m.textContent = text;
  m.hidden = !text;
  m.classList.toggle('damaged', damaged);
}

// The message for a load that did not go well, or '' when it did.
function explain(summary) {
  const { error, name, size } = summary;
  if (error.code === 0) return '';
  if (error.code === 5) {
    return `${name} is not a .3DS file${summary.kind ? `: it looks like ${summary.kind}` : ''}. ` +
           'A .3DS file begins with the main chunk 4D4D.';
  }
  if (error.code === 4) {
    return `${name} (${size.toLocaleString('en')} bytes) is too big for the memory this page can have ` +
           '(the WebAssembly module holds at most 4 GiB, the file and its scene together).';
  }
  if (error.code === 6) {
    const counts = `${summary.objects.length} objects, ${summary.materials.length} materials, ` +
                   `${summary.cameras.length} cameras, ${summary.lights.length} lights, ${summary.tracks} tracks`;
    const where = summary.warnings.slice(0, 5).map((w) => `  at offset ${w.offset} (0x${hex(w.offset, 6)}), in chunks ` +
                                                         `${w.chunkPath.map((id) => hex(id)).join(' › ')}: ${w.text}`);
    return `${name} is damaged: what could be read is shown (${counts}).\n${where.join('\n')}` +
           (summary.warnings.length > 5 ? `\n  … and ${summary.warnings.length - 5} more (see Warnings)` : '');
  }
  return `${name}: ${error.message} (code ${error.code})`;
}

// ---------------------------------------------------------------------------
// Showing a converted model

function clearModel() {
  if (state.mixer) state.mixer.stopAllAction();
  root.traverse((o) => {
    if (o.geometry) o.geometry.dispose();
    if (o.material) for (const m of Array.isArray(o.material) ? o.material : [o.material]) {
      for (const v of Object.values(m)) if (v && v.isTexture) v.dispose();
      m.dispose();
    }
  });
  root.clear();
  Object.assign(state, { gltf: null, mixer: null, action: null, clip: null, cameras: [], fileLights: [], camera: orbitCamera });
  const select = $('camera');
  select.length = 1;
  $('play').disabled = $('time').disabled = true;
  $('frameNumber').textContent = '';
  setPlaying(false);
}

async function showModel(glb) {
  const gltf = await new GLTFLoader().parseAsync(glb.buffer.slice(glb.byteOffset, glb.byteOffset + glb.byteLength), '');
  state.gltf = gltf;
  root.add(gltf.scene);
  gltf.scene.traverse((o) => {
    if (o.isLight) state.fileLights.push(o);
    if (o.isCamera) state.cameras.push(o);
  });
  const select = $('camera');
  state.cameras.forEach((c, i) => select.add(new Option(c.name || `Camera ${i + 1}`, String(i))));
  if (gltf.animations.length > 0) {
    state.clip = gltf.animations[0];
    state.mixer = new THREE.AnimationMixer(gltf.scene);
    state.action = state.mixer.clipAction(state.clip);
    state.action.play();
    state.mixer.update(0);
    $('play').disabled = $('time').disabled = false;
    $('time').max = String(Math.max(0, Math.round(state.clip.duration * FPS)));
    showTime();
  }
  setSmooth($('smooth').checked);
  setFileLights($('lights').checked);
  frameScene();
}

// ---------------------------------------------------------------------------
// Files in, through the worker

// A file opened while another is still being converted ends that work: its
// worker is stopped and a fresh one takes the new file.
let worker = null;
let started = 0;

function freshWorker() {
  if (worker) worker.terminate();
  worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
  worker.onmessage = answer;
  // A worker that dies (the browser refused it memory) leaves no job hanging.
  worker.onerror = (event) => {
    event.preventDefault();
    state.status = document.body.dataset.status = 'error';
    say('Failed.');
    showMessage(`The conversion stopped: ${event.message || 'the worker ended'} (too big for the memory this page can have?)`);
    freshWorker();
  };
}

async function answer(event) {
  const data = event.data;
  if (data.id !== state.job) return;  // an older job's answer
  const seconds = ((performance.now() - started) / 1000).toFixed(1);
  if (data.stage) {
    say(`${data.stage[0].toUpperCase()}${data.stage.slice(1)} ${data.detail}… (${seconds} s)`);
    return;
  }
  if (data.failed) {
    state.status = 'error';
    say('Failed.');
    showMessage(/memory|allocation/i.test(data.failed) ? `Too big for the memory this page can have: ${data.failed}`
                                                       : data.failed);
    document.body.dataset.status = 'error';
    return;
  }
  const { summary, glb, json, log } = data.done;
  state.summary = summary;
  chooseAmong(summary.models, summary.name);
  clearModel();
  showPanel(summary, null);
  offerDownloads(summary.name, glb, json, log);
  const problem = explain(summary);
  showMessage(problem, summary.error.code === 6);
  if (glb) {
    try {
      await showModel(glb);
      showPanel(summary, state.gltf);
    } catch (error) {
      showMessage(`${summary.name}: the converted model could not be shown: ${error.message}`);
    }
  }
  state.status = summary.error.code === 0 ? 'ready' : summary.error.code === 6 ? 'damaged' : 'error';
  document.body.dataset.status = state.status;
  say(`${summary.name}: ${summary.error.code === 0 ? 'loaded' : summary.error.message} in ${seconds} s.`);
}
freshWorker();

function chooseAmong(models, current) {
  const select = $('model');
  select.hidden = models.length < 2;
  select.innerHTML = models.map((m) => `<option${m.endsWith(current) ? ' selected' : ''}>${escape(m)}</option>`).join('');
}

// `files`: [{ path, file }] (File objects), read here and handed over.
async function open(files, model = null) {
  if (files.length === 0) return;
  if (state.status === 'working') freshWorker();
  state.job++;
  state.files = files;
  started = performance.now();
  document.body.dataset.status = state.status = 'working';
  showMessage('');
  say(`Reading ${files.length} file${files.length > 1 ? 's' : ''}…`);
  try {
    const read = await Promise.all(files.map(async (f) => ({ path: f.path, bytes: new Uint8Array(await f.file.arrayBuffer()) })));
    worker.postMessage({ id: state.job, files: read, model, up: state.upY ? 'y' : 'z' }, read.map((f) => f.bytes.buffer));
  } catch (error) {
    state.status = 'error';
    document.body.dataset.status = 'error';
    showMessage(`The files could not be read: ${error.message} (too big for the memory this page can have?)`);
  }
}

const fromInput = (input) => [...input.files].map((file) => ({ path: file.webkitRelativePath || file.name, file }));
$('files').addEventListener('change', (e) => open(fromInput(e.target)));
$('folder').addEventListener('change', (e) => open(fromInput(e.target)));
$('model').addEventListener('change', (e) => {
  if (state.files) open(state.files, e.target.value);
});

// A dropped folder is walked through its entries.
async function entriesOf(entry, prefix = '') {
  if (entry.isFile) return [{ path: prefix + entry.name, file: await new Promise((ok, no) => entry.file(ok, no)) }];
  const reader = entry.createReader();
  const all = [];
  for (;;) {
    const batch = await new Promise((ok, no) => reader.readEntries(ok, no));
    if (batch.length === 0) break;
    for (const e of batch) all.push(...(await entriesOf(e, prefix + entry.name + '/')));
  }
  return all;
}

const view = $('view');
view.addEventListener('dragover', (e) => {
  e.preventDefault();
  $('drop').hidden = false;
});
view.addEventListener('dragleave', () => { $('drop').hidden = true; });
view.addEventListener('drop', async (e) => {
  e.preventDefault();
  $('drop').hidden = true;
  const items = [...(e.dataTransfer.items || [])];
  const entries = items.map((i) => (i.webkitGetAsEntry ? i.webkitGetAsEntry() : null));
  if (entries.length > 0 && entries.every(Boolean) && entries.some((en) => en.isDirectory)) {
    open((await Promise.all(entries.map((en) => entriesOf(en)))).flat());
  } else {
    open([...e.dataTransfer.files].map((file) => ({ path: file.name, file })));
  }
});

// ---------------------------------------------------------------------------
// The tools

$('frame').addEventListener('click', frameScene);
$('up').addEventListener('click', () => {
  setUp(!state.upY);
  if (state.files) open(state.files, $('model').value || null);
});
$('smooth').addEventListener('change', (e) => setSmooth(e.target.checked));
$('grid').addEventListener('change', (e) => { grid.visible = e.target.checked; });
$('lights').addEventListener('change', (e) => setFileLights(e.target.checked));
$('camera').addEventListener('change', (e) => selectCamera(Number(e.target.value)));
$('play').addEventListener('click', () => setPlaying(!state.playing));
$('time').addEventListener('input', (e) => {
  setPlaying(false);
  seek(Number(e.target.value));
});

// For the page's tests and for the curious: the state, and the colour of
// the rendered pixel at (x, y) from the canvas's top left (CSS pixels).
window.meshpeekPage = {
  state,
  pixel(x, y) {
    const gl = renderer.getContext();
    const ratio = renderer.getPixelRatio();
    const out = new Uint8Array(4);
    renderer.render(scene, state.camera);
    gl.readPixels(Math.floor(x * ratio), Math.floor(canvas.height - 1 - y * ratio), 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
    return [...out];
  },
};

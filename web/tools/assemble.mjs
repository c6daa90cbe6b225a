// Assembles the npm package (OUT/npm) and the page (OUT/site) from the
// module built in OUT/cmake, the sources in web/ and the pinned npm packages
// in OUT/node_modules. The page gets copies of everything it loads: it asks
// no other host for anything.
//
//   node web/tools/assemble.mjs build/web
import { cpSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const out = process.argv[2] || 'build/web';
const web = new URL('..', import.meta.url).pathname;
const root = join(web, '..');
const modules = join(out, 'node_modules');
const version = /project\(meshpeek VERSION ([0-9.]+)/.exec(readFileSync(join(root, 'CMakeLists.txt'), 'utf8'))[1];

function copy(from, to) {
  mkdirSync(join(to, '..'), { recursive: true });
  cpSync(from, to, { recursive: true });
}

// The npm package.
const npm = join(out, 'npm');
rmSync(npm, { recursive: true, force: true });
mkdirSync(npm, { recursive: true });
for (const f of ['meshpeek.mjs', 'meshpeek.wasm']) copy(join(out, 'cmake', f), join(npm, f));
for (const f of ['index.js', 'index.d.ts', 'three.js', 'three_scene.js', 'three.d.ts', 'README.md']) copy(join(web, 'npm', f), join(npm, f));
copy(join(root, 'LICENSE'), join(npm, 'LICENSE'));
writeFileSync(join(npm, 'package.json'),
              readFileSync(join(web, 'npm', 'package.json'), 'utf8').replace('@VERSION@', version));
// So that `import 'meshpeek'` resolves in the tests and the bench, and the
// package's own `import 'three'` finds the pinned three.js.
rmSync(join(modules, 'meshpeek'), { recursive: true, force: true });
copy(npm, join(modules, 'meshpeek'));

// The page: its own files, the package, three.js and fflate.
const site = join(out, 'site');
rmSync(site, { recursive: true, force: true });
copy(join(web, 'site'), site);
copy(npm, join(site, 'meshpeek'));
const three = join(modules, 'three');
copy(join(three, 'build', 'three.module.js'), join(site, 'vendor', 'three', 'three.module.js'));
for (const f of ['loaders/GLTFLoader.js', 'controls/OrbitControls.js',
                 'utils/BufferGeometryUtils.js'])
  copy(join(three, 'examples', 'jsm', f), join(site, 'vendor', 'three', 'addons', f));
copy(join(three, 'LICENSE'), join(site, 'vendor', 'three', 'LICENSE'));
copy(join(modules, 'fflate', 'esm', 'browser.js'), join(site, 'vendor', 'fflate', 'fflate.js'));
copy(join(modules, 'fflate', 'LICENSE'), join(site, 'vendor', 'fflate', 'LICENSE'));
console.log(`meshpeek ${version}: the npm package in ${npm}, the page in ${site}`);

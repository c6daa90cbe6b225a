// docs/web-screenshot.png: the page in headless Chromium with a real model
// (and the images beside it) opened.
//
//   node web/tools/screenshot.mjs build/web OUT.png [MODEL.3ds]
import { readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';

import { serve } from '../test/static_server.mjs';

const [out = 'build/web', png = 'docs/web-screenshot.png', model = '/usr/share/assimp/models/3DS/cubes_with_alpha.3DS'] =
    process.argv.slice(2);
const require = createRequire(join(resolve(out), 'node_modules', 'x.js'));
const { chromium } = require('playwright-core');
const folder = dirname(model);
const images = readdirSync(folder).filter((f) => /\.(png|jpe?g|bmp|tga|gif)$/i.test(f)).map((f) => join(folder, f));

const server = await serve(resolve(out, 'site'));
const browser = await chromium.launch({ executablePath: process.env.MESHPEEK_CHROMIUM || '/usr/bin/chromium',
                                        args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox'] });
const page = await browser.newPage({ viewport: { width: 1280, height: 760 } });
await page.goto(server.url);
await page.setInputFiles('#files', [model, ...images]);
await page.waitForFunction(() => ['ready', 'damaged', 'error'].includes(document.body.dataset.status), null, { timeout: 60000 });
await page.waitForTimeout(800);
await page.screenshot({ path: png });
console.log(`${png}: ${await page.textContent('#status')}`);
await browser.close();
await server.close();

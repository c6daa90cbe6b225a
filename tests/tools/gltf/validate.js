// Runs the Khronos glTF validator on every file named on the command line
// (.glb, or .gltf with its resources beside it) and prints one JSON line per
// file: its name, the numbers of errors, warnings, infos and hints, every
// error and warning, and the validator's counts.
//
//   node validate.js --validator DIR/node_modules/gltf-validator FILE...
'use strict';
const fs = require('fs');
const path = require('path');

const args = process.argv.slice(2);
const at = args.indexOf('--validator');
if (at < 0 || at + 1 >= args.length) {
  console.error('usage: node validate.js --validator PATH FILE...');
  process.exit(2);
}
const validator = require(path.resolve(args[at + 1]));
const files = args.filter((_, i) => i !== at && i !== at + 1);

async function validate(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const options = {
    uri: path.basename(file),
    maxIssues: 0,  // all of them
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        fs.readFile(path.join(path.dirname(file), decodeURIComponent(uri)), (error, data) =>
          error ? reject(error.toString()) : resolve(new Uint8Array(data)));
      }),
  };
  const report = await validator.validateBytes(bytes, options);
  const issues = report.issues;
  return {
    file,
    errors: issues.numErrors,
    warnings: issues.numWarnings,
    infos: issues.numInfos,
    hints: issues.numHints,
    messages: issues.messages.filter((m) => m.severity <= 1)
        .map((m) => ({severity: m.severity, code: m.code, message: m.message, pointer: m.pointer || ''})),
    info: report.info,
  };
}

(async () => {
  let failed = false;
  for (const file of files) {
    try {
      console.log(JSON.stringify(await validate(file)));
    } catch (error) {
      console.log(JSON.stringify({file, failure: String(error)}));
      failed = true;
    }
  }
  process.exit(failed ? 1 : 0);
})();

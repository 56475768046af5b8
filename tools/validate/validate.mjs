// node validate.mjs FILE...: runs the Khronos glTF validator over each model and prints one line
// per file (errors, warnings) and every error's code, message and pointer. Exit code 1 when any
// file has an error or cannot be read.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import validator from 'gltf-validator';

const files = process.argv.slice(2);
if (files.length === 0) {
  console.error('usage: validate.mjs FILE...');
  process.exit(2);
}
let failed = 0;
for (const file of files) {
  let bytes;
  try {
    bytes = new Uint8Array(await readFile(file));
  } catch (e) {
    console.error(`${file}: cannot read: ${e.message}`);
    failed++;
    continue;
  }
  let report;
  try {
    report = await validator.validateBytes(bytes, {
      uri: path.basename(file),
      maxIssues: 0,
      externalResourceFunction: (uri) =>
        readFile(path.resolve(path.dirname(file), decodeURIComponent(uri))).then((b) => new Uint8Array(b)),
    });
  } catch (e) {
    console.error(`${file}: not a glTF file: ${e}`);
    failed++;
    continue;
  }
  const { numErrors, numWarnings, messages } = report.issues;
  console.log(`${file}: ${numErrors} errors, ${numWarnings} warnings`);
  const counts = new Map();
  for (const m of messages) {
    if (m.severity > 1) continue;  // errors and warnings only
    const key = `${m.severity === 0 ? 'error' : 'warning'} ${m.code}`;
    if (!counts.has(key)) counts.set(key, { n: 0, pointer: m.pointer, message: m.message });
    counts.get(key).n++;
  }
  for (const [key, { n, pointer, message }] of counts) console.log(`  ${key} x${n}, first at ${pointer ?? '-'}: ${message}`);
  if (numErrors > 0) failed++;
}
process.exit(failed ? 1 : 0);

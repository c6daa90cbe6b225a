// Reading a .glb and comparing two of them within a tolerance: the module's
// mathematics library (musl's) rounds a few transcendental results in the
// last bit otherwise than glibc's, so numbers may differ by a few units in
// their last place, everything else must be equal.
export function parseGlb(bytes) {
  const data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (data.getUint32(0, true) !== 0x46546c67) throw new Error('not a .glb');
  const jsonLength = data.getUint32(12, true);
  const json = JSON.parse(new TextDecoder().decode(bytes.subarray(20, 20 + jsonLength)));
  const binAt = 20 + jsonLength;
  const bin = binAt + 8 <= bytes.length ? bytes.subarray(binAt + 8, binAt + 8 + data.getUint32(binAt, true)) : null;
  return { json, bin, length: data.getUint32(8, true) };
}

function close(a, b, tolerance) {
  return a === b || Math.abs(a - b) <= tolerance * Math.max(1, Math.abs(a), Math.abs(b));
}

// The differences between two parsed JSON values (the paths of values that
// differ; numbers within `tolerance` count as equal, relative to their size
// or absolute below 1). At most about 20.
export function compareValues(expected, actual, tolerance, differences = []) {
  const walk = (a, b, path) => {
    if (differences.length > 20) return;
    if (typeof a === 'number' && typeof b === 'number') {
      if (!close(a, b, tolerance)) differences.push(`${path}: ${a} != ${b}`);
    } else if (Array.isArray(a) && Array.isArray(b)) {
      if (a.length !== b.length) differences.push(`${path}: length ${a.length} != ${b.length}`);
      else a.forEach((v, i) => walk(v, b[i], `${path}[${i}]`));
    } else if (a && b && typeof a === 'object' && typeof b === 'object') {
      const keys = Object.keys(a);
      if (keys.join() !== Object.keys(b).join()) differences.push(`${path}: keys ${keys} != ${Object.keys(b)}`);
      else keys.forEach((k) => walk(a[k], b[k], `${path}.${k}`));
    } else if (a !== b) {
      differences.push(`${path}: ${JSON.stringify(a)} != ${JSON.stringify(b)}`);
    }
  };
  walk(expected, actual, '$');
  return differences;
}

// The differences between the documents (paths of values), then between the
// binary chunks (the offsets of 32-bit words that differ beyond the
// tolerance when read as floats). Empty when equal within `tolerance`.
export function compareGlb(expected, actual, tolerance) {
  const differences = compareValues(expected.json, actual.json, tolerance);
  if (!expected.bin !== !actual.bin || (expected.bin && expected.bin.length !== actual.bin.length)) {
    differences.push('binary chunks of different lengths');
  } else if (expected.bin) {
    // Copies (a Node.js Buffer's slice() is a view into a shared pool).
    const fa = new Float32Array(new Uint8Array(expected.bin).buffer), fb = new Float32Array(new Uint8Array(actual.bin).buffer);
    const ua = new Uint32Array(fa.buffer), ub = new Uint32Array(fb.buffer);
    for (let i = 0; i < ua.length && differences.length <= 20; ++i)
      if (ua[i] !== ub[i] && !close(fa[i], fb[i], tolerance)) differences.push(`binary word at ${4 * i}: ${fa[i]} != ${fb[i]}`);
  }
  return differences;
}

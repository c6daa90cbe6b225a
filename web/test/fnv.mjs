// FNV-1a 64 of a byte stream, as bench/log_checksums.txt records the logs'
// (offset basis 0xcbf29ce484222325, prime 0x100000001b3 = 2^40 + 0x1b3), in
// four 16-bit limbs so that every step is a small integer operation:
// h * prime = h * 0x1b3 + (h << 40).
export function fnv1a64() {
  let h0 = 0x2325, h1 = 0x8422, h2 = 0x9ce4, h3 = 0xcbf2, length = 0;
  return {
    update(bytes) {
      for (let i = 0; i < bytes.length; ++i) {
        h0 ^= bytes[i];
        const t0 = h0 * 0x1b3;
        const t1 = h1 * 0x1b3 + (t0 >>> 16);
        const t2 = h2 * 0x1b3 + (t1 >>> 16) + (h0 << 8);
        const t3 = h3 * 0x1b3 + (t2 >>> 16) + (h1 << 8);
        h0 = t0 & 0xffff, h1 = t1 & 0xffff, h2 = t2 & 0xffff, h3 = t3 & 0xffff;
      }
      length += bytes.length;
    },
    hex() { return [h3, h2, h1, h0].map((h) => h.toString(16).padStart(4, '0')).join(''); },
    get length() { return length; },
  };
}

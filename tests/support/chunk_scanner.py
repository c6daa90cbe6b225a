"""The tests' own scanner of .3DS chunks, written from the format's layout
(a 16-bit identifier and a 32-bit length, header included, little-endian),
independent of the loader: what the tools' tests compare their outputs with."""
import struct


def chunks(data, start, end):
    """The chunks of one level from `start` to `end`: (identifier, body start,
    chunk end) each; the level ends at a length that is too short or runs past
    `end`."""
    pos = start
    while pos + 6 <= end:
        ident, length = struct.unpack_from("<HI", data, pos)
        if length < 6 or length > end - pos:
            return
        yield ident, pos + 6, pos + length
        pos += length

#!/usr/bin/env bash
# Times `brivell-cli list` on a 1,000-entry stored RAR 5 (about 48 MB) and a 500-image folder
# (about 24 MB) and prints wall time and peak resident memory of each run, plus the program's
# baseline. Usage: bench/sources/time_cli_list.sh build/release/bin/brivell-cli
set -euo pipefail
cli=${1:?path to brivell-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import os, random, struct, sys, zlib
os.chdir(sys.argv[1]); random.seed(1)
def vint(v):
    out = b''
    while True:
        b = v & 0x7f; v >>= 7
        if v: out += bytes([b | 0x80])
        else: return out + bytes([b])
def block(body):
    s = vint(len(body)) + body
    return struct.pack('<I', zlib.crc32(s)) + s
def png(w, h):
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    raw = b''.join(b'\0' + b'\x10\x20\x30' * w for _ in range(h))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
ar = bytearray(b'Rar!\x1a\x07\x01\x00' + block(b'\x01\x00\x00'))
os.makedirs('folder')
for i in range(1000):
    data = png(8, 8) + os.urandom(40000 + random.randrange(20000))
    name = ('page%d.png' % i).encode()
    ar += block(vint(2) + vint(2) + vint(len(data)) + vint(4) + vint(len(data)) + vint(0o100644)
                + struct.pack('<I', zlib.crc32(data)) + vint(0) + vint(1) + vint(len(name)) + name) + data
    if i < 500:
        open('folder/p%d.png' % i, 'wb').write(data)
open('book.cbr', 'wb').write(ar + block(b'\x05\x00\x00'))
PY
/usr/bin/time -f "baseline: %e s, peak %M KB" "$cli" --db "$work/db" list
for target in book.cbr folder; do
  for run in 1 2 3; do
    /usr/bin/time -f "$target: %e s, peak %M KB" "$cli" --db "$work/db" list "$work/$target" >/dev/null
  done
done

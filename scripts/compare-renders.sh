#!/usr/bin/env bash
# Renders the README's demo (the sung line with tools/demo-settings.txt) and a MIDI chord
# played on the MIDI parts, every bus, and either keeps them as a reference or compares
# them with a reference kept from an earlier build. Used to show that a change which
# should not touch the sound leaves every bus within -100 dB of what it was.
#
#   compare-renders.sh HOST_TOOL COMPARE_TOOL MODULE.vst3 REFERENCE_DIR [--keep]
#
# With --keep the renders are written into REFERENCE_DIR; without, they are written
# beside it (REFERENCE_DIR.now) and compared bus by bus.
set -euo pipefail

host="$1"
compare="$2"
module="$3"
reference="$4"
keep="${5:-}"
here="$(cd "$(dirname "$0")/.." && pwd)"
# -100 dBFS at any sample and in RMS.
limit=1e-5

if [[ "$keep" == "--keep" ]]; then
    out="$reference"
else
    out="$reference.now"
fi

rm -rf "$out"
mkdir -p "$out/demo" "$out/chord" "$out/chord-64"

# A four-note chord (C3 E3 G3 B3) held for two seconds from 0.5 s, then a single note
# played while the chord's release still sounds: 480 ticks a quarter at 120 bpm.
midi="$out/chord.mid"
python3 - "$midi" <<'PY'
import struct, sys
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)
events = []
for note in (48, 52, 55, 59):
    events.append((480, bytes([0x90, note, 100])))
    events.append((2400, bytes([0x80, note, 0])))
events.append((2640, bytes([0x90, 64, 90])))
events.append((3600, bytes([0x80, 64, 0])))
events.sort(key=lambda e: e[0])
track = b""
now = 0
for tick, data in events:
    track += vlq(tick - now) + data
    now = tick
track += vlq(0) + b"\xff\x2f\x00"
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
    f.write(b"MTrk" + struct.pack(">I", len(track)) + track)
PY

"$host" render "$module" --signal sung --settings "$here/tools/demo-settings.txt" --out "$out/demo" > /dev/null
"$host" render "$module" --signal sung --midi "$midi" --set Voice1State=On --set Voice2State=On --set DryWet=70% \
    --set Lfo1State=On --set Lfo1Amount1=50% --set Lfo1Destination1=MidiPan --set EnvelopeState=On \
    --out "$out/chord" > /dev/null
"$host" render "$module" --signal sung --midi "$midi" --set MidiSustain=0.5 --block 64 \
    --out "$out/chord-64" > /dev/null

if [[ "$keep" == "--keep" ]]; then
    echo "reference renders kept in $reference"
    exit 0
fi

for part in demo chord chord-64; do
    echo "== $part"
    "$compare" "$reference/$part" "$out/$part" --max-abs "$limit" --max-rms "$limit"
done

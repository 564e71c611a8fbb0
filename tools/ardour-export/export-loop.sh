#!/bin/bash
# Exports one small Ardour session N times with a VST2 instrument on its only track and counts
# the exports that fail (crash, abort, hang, error, or a file without sound).
#
#   tools/ardour-export/export-loop.sh [-n COUNT] [-t SECONDS] [-m] [-s] [-g] PLUGIN.so [PLUGIN-NAME]
#   tools/ardour-export/export-loop.sh [-n COUNT] [-t SECONDS] [-m] [-s] [-g] lv2:URI
#   tools/ardour-export/export-loop.sh [-n COUNT] [-t SECONDS] [-m] [-s] [-g] PLUGIN.vst3 [PLUGIN-NAME]
#
#   PLUGIN.so    the VST2 library (for instance build/formats/VELK_artefacts/RelWithDebInfo/VST/VELK.so
#                or /usr/lib/vst/amsynth_vst.so)
#   PLUGIN-NAME  the name Ardour lists it under (default: the file name without .so)
#   PLUGIN.vst3  a VST3 bundle instead (build/formats/VELK_artefacts/RelWithDebInfo/VST3/VELK.vst3)
#   lv2:URI      an LV2 instrument instead, for comparison (lv2:https://community.ardour.org/node/7596
#                is Ardour's own "ACE Reasonable Synth")
#   -n COUNT     number of exports (default 300)
#   -t SECONDS   time after which one export counts as hung (default 60)
#   -m           leave Ardour's MIDNAM patch files out of its data path, so that its background
#                MIDNAM loader has nothing to parse while the export runs
#   -s           process on one thread (Ardour's "processor-usage" 1) instead of its worker pool
#   -g           play the notes from a Lua processor in front of the instrument (export_notes.lua)
#                instead of a MIDI region on the track
#
# The session: one MIDI track with the instrument, six notes over 3 seconds (120 BPM), the
# session range 0..3 s, exported at 48 kHz; an export succeeds when the exporter ends normally
# within the time limit and writes 144000 frames that are not all silent.
# Needs Debian's ardour (ardour7-lua, ardour7-export). Everything runs below a temporary
# folder that stands in for HOME, with Ardour's dummy audio back end; the logs of failed
# exports are kept there (its path is printed at the end).
set -u

count=300
limit=60
without_midnam=0
feed=region
threads=-1
usage() { sed -n '2,32p' "$0"; exit 2; }
while getopts "n:t:msg" option; do
    case $option in
        n) count=$OPTARG ;;
        t) limit=$OPTARG ;;
        m) without_midnam=1 ;;
        g) feed=generator ;;
        s) threads=1 ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || usage
here=$(cd "$(dirname "$0")" && pwd)
if [[ $1 == lv2:* ]]; then
    type=LV2; name=${1#lv2:}; plugin=
elif [[ $1 == *.vst3 ]]; then
    type=VST3; plugin=$(readlink -f "$1"); name=${2:-$(basename "$plugin" .vst3)}
    [ -d "$plugin" ] || { echo "no such bundle: $1" >&2; exit 2; }
else
    type=LXVST; plugin=$(readlink -f "$1"); name=${2:-$(basename "$plugin" .so)}
    [ -f "$plugin" ] || { echo "no such plug-in: $1" >&2; exit 2; }
fi
for tool in ardour7-lua ardour7-export python3; do
    command -v $tool > /dev/null || { echo "$tool is missing (apt-get install ardour)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/ardour-export.XXXXXX)
export HOME=$work/home
# Without a display the framework inside a plug-in falls back to ":0.0", which may be somebody
# else's X server that can go away in the middle of an export: point it at one that does not
# exist instead, unless the caller gave one.
export DISPLAY=${DISPLAY:-:99999}
vst=$work/vst
mkdir -p "$HOME/.config/ardour7/scripts" "$HOME/.local/share" "$vst" "$work/failed"
# The dummy back end is hidden unless the configuration asks for it; the VST2 path holds
# only the plug-in under test.
cat > "$HOME/.config/ardour7/config" << XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="plugin-path-lxvst" value="$vst"/>
    <Option name="plugin-path-vst3" value="$vst"/>
    <Option name="processor-usage" value="$threads"/>
  </Config>
</Ardour>
XML
cp "$here/export_notes.lua" "$HOME/.config/ardour7/scripts/"
if [ $type = LXVST ]; then
    # Ardour takes an index that is not newer than the library for stale: date the copy back.
    cp "$plugin" "$vst/"
    touch -d "-1 minute" "$vst/$(basename "$plugin")"
    # Ardour's own scanner indexes the plug-in once, as the program does at its first start.
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -q "$vst/$(basename "$plugin")" \
        || { echo "Ardour's scanner refused $plugin" >&2; exit 1; }
elif [ $type = VST3 ]; then
    cp -r "$plugin" "$vst/"
    find "$vst" -exec touch -h -d "-1 minute" {} +
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q "$vst/$(basename "$plugin")" \
        || { echo "Ardour's scanner refused $plugin" >&2; exit 1; }
fi

# The exporter's own environment (what Debian's ardour7-export wrapper sets), with the data
# path optionally copied without the MIDNAM files.
data=/usr/share/ardour7
if [ $without_midnam = 1 ]; then
    data=$work/data
    mkdir -p "$data"
    for entry in /usr/share/ardour7/*; do
        [ "$(basename "$entry")" = patchfiles ] || ln -s "$entry" "$data/"
    done
fi
export_tool() {
    GTK_PATH=/etc/ardour7:/usr/lib/ardour7 LD_LIBRARY_PATH=/usr/lib/ardour7 ARDOUR_DATA_PATH=$data \
    ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH=/usr/lib/ardour7 VAMP_PATH=/usr/lib/ardour7/vamp \
        timeout -s KILL "$limit" /usr/lib/ardour7/utils/ardour7-export "$@"
}

session=$work/session
timeout 120 ardour7-lua "$here/make_session.lua" "$session" take "$name" $type $feed > "$work/make_session.log" 2>&1
grep -q "session ready" "$work/make_session.log" || { cat "$work/make_session.log" >&2; exit 1; }

# What the headless interpreter cannot make goes into the saved session: the session range of
# 3 s (282240000 superclock ticks a second) and, unless a generator plays them, the notes as a
# MIDI file with a region of 6 beats (1920 ticks a beat) on the track's playlist.
python3 - "$session" "$feed" << 'PY'
import os, struct, sys
session, feed = sys.argv[1], sys.argv[2]
state_path = os.path.join(session, "take.ardour")
with open(state_path) as f:
    state = f.read()
state = state.replace("<Locations/>", '<Locations><Location id="99999" name="session" start="a0" end="a846720000"'
                      ' flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>', 1)
if feed == "region":
    # (start s, length s, key, velocity), the same notes as export_notes.lua
    notes = [(0.10, 0.80, 48, 100), (0.10, 0.80, 55, 90), (0.60, 0.50, 60, 110),
             (1.00, 0.90, 64, 80), (1.20, 0.70, 67, 127), (2.00, 0.30, 72, 60)]
    ppq, seconds_per_beat = 1920, 0.5
    events = []
    for start, length, key, velocity in notes:
        events.append((round(start / seconds_per_beat * ppq), 0x90, key, velocity))
        events.append((round((start + length) / seconds_per_beat * ppq), 0x80, key, 0))
    events.sort(key=lambda e: (e[0], e[1] == 0x90))
    def quantity(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.append(0x80 | (n & 0x7F))
            n >>= 7
        return bytes(reversed(out))
    track, now = b"", 0
    for tick, status, key, velocity in events:
        track += quantity(tick - now) + bytes([status, key, velocity])
        now = tick
    track += b"\x00\xff\x2f\x00"
    midi_folder = os.path.join(session, "interchange", os.path.basename(session), "midifiles")
    with open(os.path.join(midi_folder, "notes.mid"), "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ppq) + b"MTrk" + struct.pack(">I", len(track)) + track)
    state = state.replace("<Sources/>", '<Sources><Source name="notes.mid" type="midi" flags="" id="99998"'
                          ' origin=""/></Sources>', 1)
    region = ('<Region name="notes" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" whole-file="0"'
              ' import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0"'
              ' position-locked="0" valid-transients="0" start="b0" length="b11520@b0" sync-position="b0"'
              ' ancestral-start="b0" ancestral-length="b0@b0" stretch="1" shift="1" layering-index="0" tags=""'
              ' contents="0" id="99997" type="midi" first-edit="nothing" source-0="99998" master-source-0="99998"'
              ' channels="1"/>')
    playlist = state.index('<Playlist id=')
    end = state.index("/>", playlist)
    state = state[:end] + ">" + region + "</Playlist>" + state[end + 2:]
with open(state_path, "w") as f:
    f.write(state)
PY

peak_of() {
    python3 - "$1" << 'PY'
import struct, sys, wave
try:
    with wave.open(sys.argv[1]) as w:
        frames = w.readframes(w.getnframes())
        print(w.getnframes(), max((abs(v) for v in struct.unpack("<%dh" % (len(frames) // 2), frames)), default=0))
except Exception:
    print(0, 0)
PY
}

ok=0; crashed=0; aborted=0; hung=0; errors=0; silent=0; streak=0; best=0
for ((i = 1; i <= count; ++i)); do
    rm -f "$session/export/"*.wav
    log=$work/export.log
    export_tool "$session" take > "$log" 2>&1
    rc=$?
    verdict=ok
    if [ $rc -eq 137 ]; then verdict=hung
    elif [ $rc -eq 134 ] || grep -qi "corrupt\|double free\|free(): \|malloc(): " "$log"; then verdict=aborted
    elif [ $rc -gt 128 ]; then verdict=crashed
    elif [ $rc -ne 0 ]; then verdict=error
    else
        read -r frames peak < <(peak_of "$session/export/session.wav")
        [ "$frames" -eq 144000 ] && [ "$peak" -gt 0 ] || verdict=silent
    fi
    case $verdict in
        ok) ((++ok)); ((++streak)); ((streak > best)) && best=$streak ;;
        *) streak=0; cp "$log" "$work/failed/$i-$verdict.log"
           case $verdict in hung) ((++hung)) ;; aborted) ((++aborted)) ;; crashed) ((++crashed)) ;;
                            error) ((++errors)) ;; silent) ((++silent)) ;; esac ;;
    esac
    [ $verdict = ok ] || echo "export $i: $verdict (exit $rc)"
done

echo "$name (notes from the $feed$([ $without_midnam = 1 ] && echo ", no MIDNAM files")$([ $threads = 1 ] && echo ", one thread")): $count exports, $ok succeeded, longest run of successes $best;" \
     "failed: $crashed crashed, $aborted aborted, $hung hung, $errors errors, $silent silent"
echo "logs: $work"
[ $ok -eq $count ]

#!/bin/bash
# Exports one small Ardour session N times with a VST2 instrument on its only track and counts
# the exports that fail (crash, abort, hang, error, or a file without sound).
#
#   tools/ardour-export/export-loop.sh [-n COUNT] [-t SECONDS] PLUGIN.so [PLUGIN-NAME]
#
#   PLUGIN.so    the VST2 library (for instance build/formats/VELK_artefacts/RelWithDebInfo/VST/VELK.so
#                or /usr/lib/vst/amsynth_vst.so)
#   PLUGIN-NAME  the name Ardour lists it under (default: the file name without .so)
#   -n COUNT     number of exports (default 300)
#   -t SECONDS   time after which one export counts as hung (default 60)
#
# Needs Debian's ardour (ardour7-lua, ardour7-export). Everything runs below a temporary
# folder that stands in for HOME, with Ardour's dummy audio back end; the logs of failed
# exports are kept there (its path is printed at the end).
set -u

count=300
limit=60
while getopts "n:t:" option; do
    case $option in
        n) count=$OPTARG ;;
        t) limit=$OPTARG ;;
        *) sed -n '2,16p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '2,16p' "$0"; exit 2; }
plugin=$(readlink -f "$1")
name=${2:-$(basename "$plugin" .so)}
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$plugin" ] || { echo "no such plug-in: $1" >&2; exit 2; }
for tool in ardour7-lua ardour7-export python3; do
    command -v $tool > /dev/null || { echo "$tool is missing (apt-get install ardour)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/ardour-export.XXXXXX)
export HOME=$work/home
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
  </Config>
</Ardour>
XML
cp "$here/export_notes.lua" "$HOME/.config/ardour7/scripts/"
# Ardour takes an index that is not newer than the library for stale: date the copy back.
cp "$plugin" "$vst/"
touch -d "-1 minute" "$vst/$(basename "$plugin")"

# Ardour's own scanner indexes the plug-in once, as the program does at its first start.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -q "$vst/$(basename "$plugin")" \
    || { echo "Ardour's scanner refused $plugin" >&2; exit 1; }

session=$work/session
timeout 120 ardour7-lua "$here/make_session.lua" "$session" take "$name" > "$work/make_session.log" 2>&1
grep -q "session ready" "$work/make_session.log" || { cat "$work/make_session.log" >&2; exit 1; }
# A session range of 3 s (282240000 superclock ticks a second) for the exporter to render.
sed -i 's|<Locations/>|<Locations><Location id="99999" name="session" start="a0" end="a846720000" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>|' \
    "$session/take.ardour"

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
    timeout -s KILL "$limit" ardour7-export "$session" take > "$log" 2>&1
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

echo "$name: $count exports, $ok succeeded, longest run of successes $best;" \
     "failed: $crashed crashed, $aborted aborted, $hung hung, $errors errors, $silent silent"
echo "logs: $work"
[ $ok -eq $count ]

#!/bin/sh
# The install step: `cmake --install` into a fresh prefix puts the program, MavonSeq.so, the
# lessons and the help in one folder; the desktop entry passes desktop-file-validate and starts
# the installed program; with the prefix as the only XDG data folder a ".mav" file is a lesson
# and lessons open with the desktop entry; the installed program starts with a lesson.
#
# usage: install-test.sh <build folder>
set -eu
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }

entry="$prefix/share/applications/mavonct.desktop"
[ -f "$entry" ] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"

# Exec names the installed program by its full path, then the lesson.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
program=$(printf '%s' "$exec_line" | sed -n 's/^"\(.*\)" %f$/\1/p')
[ -n "$program" ] || fail "unexpected Exec line: $exec_line"
case "$program" in "$prefix"/*) ;; *) fail "Exec outside the prefix: $program" ;; esac
[ -x "$program" ] || fail "no program at $program"
folder=$(dirname "$program")
lesson="$folder/Lessons/01 Beginner - Basics, 4_4 Time.mav"
for file in MavonSeq.so libmavon_platform.so Help/MavonCT.html; do
    [ -f "$folder/$file" ] || fail "$file missing beside the program"
done
[ -f "$lesson" ] || fail "the default lesson is missing"
[ -f "$prefix/share/icons/hicolor/32x32/apps/mavonct.png" ] || fail "no icon"

# The file type, through the desktop's own tools, with nothing but the prefix to look in.
export XDG_DATA_HOME="$prefix/share" XDG_DATA_DIRS="$prefix/share"
update-mime-database "$prefix/share/mime" || fail "update-mime-database failed"
update-desktop-database "$prefix/share/applications" || fail "update-desktop-database failed"
cp "$lesson" "$tmp/Some lesson.mav"
type=$(gio info -a standard::content-type "$tmp/Some lesson.mav" |
    sed -n 's/^ *standard::content-type: //p')
[ "$type" = application/x-mavon-lesson ] || fail "a .mav file reads as '$type'"
gio mime application/x-mavon-lesson | grep -q 'mavonct\.desktop' ||
    fail "no application registered for lessons: $(gio mime application/x-mavon-lesson)"

# The installed program starts with the lesson and is still running after a few seconds.
status=0
QT_QPA_PLATFORM=offscreen MAVON_MIDI_BACKEND=loopback timeout 4 "$program" "$tmp/Some lesson.mav" \
    >"$tmp/run.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$tmp/run.log" >&2; fail "the installed program ended with $status"; }
[ -d "$folder/User" ] || fail "the installed program made no User folder"
echo "install test: passed"

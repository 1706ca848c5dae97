#!/usr/bin/env bash
# The desktop program under Xvfb, driven with the keyboard and the mouse as a user would.
# On an 8-bit screen it refuses to start. On a true-colour screen: the About box comes first
# (Escape leaves it open, Enter closes it); a pair is opened by typing paths into the Open
# dialog, generated and saved, and the file's bytes equal what orvanel-cli writes; the Save
# dialog refuses a missing folder and asks before it replaces a file; a dragged Settings thumb
# takes effect where it was let go; the wheel scrolls the view; a cancelled Open changes
# nothing; zoom keys and Fit to Window scale the view; files of both eyes (a side-by-side PNG of two 640-pixel views, an MPO of 2000 x 1500
# pictures, offered reduced) open with Open Stereo File and their anaglyphs equal orvanel-cli's;
# declining the reduce offer keeps the eyes loaded; File > Exit with OK, and No to saving the
# anaglyph not saved, ends the program with exit code 0.
set -uo pipefail

program=${1:?usage: smoke_test.sh PROGRAM CLI}
cli=${2:?usage: smoke_test.sh PROGRAM CLI}
for tool in Xvfb xdotool import /usr/bin/python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  # SMOKE_SHOT=file.png keeps a picture of the screen as it was.
  [[ -n ${SMOKE_SHOT:-} && -n ${DISPLAY:-} ]] && import -window root "$SMOKE_SHOT" 2>/dev/null
  [[ -s $work/program.log ]] && sed 's/^/  program: /' "$work/program.log"
  exit 1
}

start_xvfb() {  # depth
  [[ -n $xvfb_pid ]] && { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
  rm -f "$work/display"
  # A free display number; Xvfb writes it to the descriptor once it accepts clients.
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "1024x768x$1" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
  done
  [[ -s $work/display ]] || fail "Xvfb did not start at depth $1"
  export DISPLAY=":$(head -n1 "$work/display")"
}

export QT_QPA_PLATFORM=xcb
# A user of its own: the places and recent files of earlier runs must not steer this one.
export XDG_CONFIG_HOME="$work/config"
# Sanitizer builds: leaks of the system libraries below Qt are not ours.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Pictures taller than the client area, so the view scrolls; lower-case extensions.
/usr/bin/python3 - "$work" <<'EOF'
import struct, sys
def targa(path, width, height, shade):
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row += bytes(((x * 7 + shade) & 255, (y * 3) & 255, ((x ^ y) + shade) & 255))
        rows.append(bytes(row))
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0x20)
    with open(path, 'wb') as f:
        f.write(header + b''.join(rows))
targa(sys.argv[1] + '/left.tga', 300, 900, 0)
targa(sys.argv[1] + '/right.tga', 300, 900, 90)
EOF
"$cli" convert "$work/left.tga" "$work/right.tga" "$work/expected.tga" >/dev/null ||
  fail "orvanel-cli convert failed"
"$cli" convert --intensity 0,100 "$work/left.tga" "$work/right.tga" "$work/dark.tga" \
  >/dev/null || fail "orvanel-cli convert --intensity failed"
# Files of both eyes as cameras and editors write them (Pillow's), when Pillow is there.
stereo=0
if /usr/bin/python3 - "$work" <<'EOF'
import sys
from PIL import Image, ImageDraw
def scene(width, height, shift, tint):
    im = Image.new('RGB', (width, height), tint)
    d = ImageDraw.Draw(im)
    for i in range(12):
        x = (i * width) // 12 + shift
        d.rectangle([x, height // 4 + i * 5, x + width // 20, height // 2 + i * 7],
                    fill=(40 + i * 17, 250 - i * 13, (i * 71) % 256))
    return im
w = sys.argv[1]
both = Image.new('RGB', (1280, 480))
both.paste(scene(640, 480, 0, (30, 60, 90)), (0, 0))
both.paste(scene(640, 480, 9, (30, 60, 90)), (640, 0))
both.save(w + '/sbs.png')
scene(2000, 1500, 0, (90, 60, 30)).save(w + '/pair.mpo', 'MPO', quality=95, save_all=True,
                                       append_images=[scene(2000, 1500, 25, (90, 60, 30))])
scene(1600, 200, 0, (10, 10, 10)).save(w + '/wide.png')
EOF
then
  stereo=1
  # Under the settings the dragged thumb left: the left eye at 0%.
  "$cli" convert --intensity 0,100 --layout sbsl "$work/sbs.png" "$work/sbs_expected.tga" \
    >/dev/null ||
    fail "orvanel-cli convert of the side-by-side picture failed"
  "$cli" convert --intensity 0,100 --resize 1024x0 "$work/pair.mpo" "$work/mpo_expected.tga" \
    >/dev/null ||
    fail "orvanel-cli convert of the MPO failed"
fi

# --- An 8-bit screen: a message on stderr and a non-zero exit, not a crash.
start_xvfb 8
timeout 20 "$program" >"$work/program.log" 2>&1
status=$?
[[ $status -ne 0 && $status -lt 124 ]] || fail "on an 8-bit screen the exit code was $status"
grep -q "This program needs a screen of at least 15 bits per pixel under X" "$work/program.log" ||
  fail "no message on an 8-bit screen"

# --- A true-colour screen.
start_xvfb 24
"$program" >"$work/program.log" 2>&1 &
program_pid=$!

# Waits up to 20 s for a visible window whose title matches the pattern; prints its id.
wait_window() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    if [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    kill -0 "$program_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# Waits until no visible window matches the pattern.
wait_gone() {
  for _ in $(seq 200); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  return 1
}

focus() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.1
}

press() {  # window key...
  local window=$1
  shift
  focus "$window"
  xdotool key --clearmodifiers "$@"
}

# Answers the next message box titled caption with Enter.
answer() {  # caption
  local box
  box=$(wait_window "^$1\$") || fail "no message box \"$1\""
  press "$box" Return
  wait_gone "^$1\$" || fail "the box \"$1\" stayed"
}

# Answers the box that a file dialog titled caption shows over itself (it carries the dialog's
# title; the newer window is the box) with key, Enter by default.
answer_over() {  # caption [key]
  local ids
  for _ in $(seq 200); do
    mapfile -t ids < <(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | sort -n)
    [[ ${#ids[@]} -ge 2 ]] && break
    sleep 0.05
  done
  [[ ${#ids[@]} -ge 2 ]] || fail "no box over the dialog \"$1\""
  press "${ids[-1]}" "${2:-Return}"
  sleep 0.2
}

# Types a path into the file dialog titled caption and presses Enter.
choose_file() {  # caption path
  local dialog
  dialog=$(wait_window "^$1\$") || fail "the dialog \"$1\" did not appear"
  focus "$dialog"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 2 -- "$2"
  xdotool key --clearmodifiers Return
}

menu() {  # alt+letter letter
  press "$main" "$1"
  sleep 0.2
  xdotool key "$2"
}

picture() {  # the main window's client area as raw pixels, hashed
  import -window "$main" rgb:- 2>/dev/null | md5sum
}

about=$(wait_window '^About Orvanel$') || fail "the About box did not appear"
if xdotool search --onlyvisible --name '^Orvanel$' >/dev/null 2>&1; then
  fail "the main window showed before the About box was closed"
fi
press "$about" Escape
sleep 0.3
xdotool search --onlyvisible --name '^About Orvanel$' >/dev/null 2>&1 ||
  fail "Escape closed the About box"
press "$about" Return
main=$(wait_window '^Orvanel$') || fail "the main window \"Orvanel\" did not appear"

# Open both eyes by typing their names; without extension the lower-case file is found.
menu alt+f l
choose_file 'Open Image File' "$work/left"
answer 'Open Image'
menu alt+f r
choose_file 'Open Image File' "$work/right.tga"
answer 'Open Image'
menu alt+c g
answer 'Generate Anaglyph'

# Save: a missing folder is refused in the dialog, which stays open for another name.
menu alt+f s
choose_file 'Save Anaglyph As' "$work/missing/out.tga"
answer_over 'Save Anaglyph As'
choose_file 'Save Anaglyph As' "$work/out"
answer 'Save Anaglyph'
cmp -s "$work/out.tga" "$work/expected.tga" || fail "the saved anaglyph differs from orvanel-cli's"

# The wheel scrolls the anaglyph; a cancelled Open leaves it shown.
menu alt+v a
sleep 0.3
before=$(picture)
read -r x y width height < <(xdotool getwindowgeometry --shell "$main" |
  awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}')
xdotool mousemove $((x + width / 2)) $((y + height / 2)) click 5
sleep 0.3
scrolled=$(picture)
[[ $scrolled != "$before" ]] || fail "the wheel did not scroll the view"
menu alt+f l
dialog=$(wait_window '^Open Image File$') || fail "the Open dialog did not appear"
press "$dialog" Escape
wait_gone '^Open Image File$' || fail "Escape did not close the Open dialog"
sleep 0.3
[[ $(picture) == "$scrolled" ]] || fail "a cancelled Open changed the view"

# Zoom: the menu's keys scale the view, Actual Size puts it back, Fit to Window shows it whole.
press "$main" ctrl+plus
sleep 0.3
zoomed=$(picture)
[[ $zoomed != "$scrolled" ]] || fail "Zoom In (Ctrl++) did not change the view"
press "$main" ctrl+0
sleep 0.3
[[ $(picture) == "$scrolled" ]] || fail "Actual Size (Ctrl+0) did not bring the view back"
menu alt+v f
sleep 0.3
fitted=$(picture)
[[ $fitted != "$scrolled" && $fitted != "$zoomed" ]] || fail "Fit to Window did not change the view"
press "$main" ctrl+0
sleep 0.3

# Settings: drag the left eye's intensity thumb to the far left (0%) and take it with Ok.
menu alt+c s
settings=$(wait_window '^Conversion Settings$') || fail "the Settings dialog did not appear"
read -r sx sy swidth sheight < <(xdotool getwindowgeometry --shell "$settings" |
  awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}')
# Bar 111 lies at 98,23 and is 88 x 9 dialog units in a dialog of 242 x 182; the thumb starts
# in its middle (100 of 0 to 200).
bar_y=$((sy + sheight * 27 / 182))
xdotool mousemove $((sx + swidth * 142 / 242)) "$bar_y" mousedown 1
sleep 0.1
xdotool mousemove $((sx + swidth * 120 / 242)) "$bar_y"
sleep 0.1
xdotool mousemove $((sx + swidth * 60 / 242)) "$bar_y"
sleep 0.1
xdotool mouseup 1
sleep 0.2
press "$settings" Return
wait_gone '^Conversion Settings$' || fail "Ok did not close the Settings dialog"
press "$main" ctrl+g  # the menu's key for Generate
answer 'Generate Anaglyph'
menu alt+f s
choose_file 'Save Anaglyph As' "$work/out.tga"
answer_over 'Save Anaglyph As' alt+y  # replace the file saved before; No is the default
answer 'Save Anaglyph'
cmp -s "$work/out.tga" "$work/dark.tga" || fail "the dragged thumb did not set the intensity"

if [[ $stereo -eq 1 ]]; then
  # A side-by-side picture 1280 wide: two views of 640, no reduce offer.
  menu alt+f f
  choose_file 'Open Stereo File' "$work/sbs.png"
  layout=$(wait_window '^Stereo Layout$') || fail "the Stereo Layout dialog did not appear"
  press "$layout" Return
  answer 'Open Image'
  press "$main" ctrl+g
  answer 'Generate Anaglyph'
  menu alt+f s
  choose_file 'Save Anaglyph As' "$work/sbs_out.tga"
  answer 'Save Anaglyph'
  cmp -s "$work/sbs_out.tga" "$work/sbs_expected.tga" ||
    fail "the side-by-side picture's anaglyph differs from orvanel-cli's"

  # An MPO of 2000 x 1500 pictures is offered reduced; Yes opens both eyes at 1024.
  menu alt+f f
  choose_file 'Open Stereo File' "$work/pair.mpo"
  answer 'Open Image'  # the offer; its default is Yes
  answer 'Open Image'
  press "$main" ctrl+g
  answer 'Generate Anaglyph'
  menu alt+f s
  choose_file 'Save Anaglyph As' "$work/mpo_out.tga"
  answer 'Save Anaglyph'
  cmp -s "$work/mpo_out.tga" "$work/mpo_expected.tga" ||
    fail "the MPO's anaglyph differs from orvanel-cli's"

  # No to the offer of a wide picture is a cancel: the eyes stay and generate as before.
  menu alt+f l
  choose_file 'Open Image File' "$work/wide.png"
  box=$(wait_window '^Open Image$') || fail "no reduce offer for a wide picture"
  press "$box" alt+n
  wait_gone '^Open Image$' || fail "the reduce offer stayed"
  press "$main" ctrl+g
  answer 'Generate Anaglyph'
  menu alt+f s
  choose_file 'Save Anaglyph As' "$work/kept.tga"
  answer 'Save Anaglyph'
  cmp -s "$work/kept.tga" "$work/mpo_expected.tga" ||
    fail "declining the reduce offer changed the eyes"
fi

# An anaglyph not saved is offered for saving before the end: No ends the program.
press "$main" ctrl+g
answer 'Generate Anaglyph'
menu alt+f x
confirm=$(wait_window '^Exit$') || fail "the Exit confirmation did not appear"
press "$confirm" Return
question=$(wait_window '^Save Anaglyph$') || fail "no question about the anaglyph not saved"
press "$question" alt+n

for _ in $(seq 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end after Exit and OK"
wait "$program_pid"
status=$?
program_pid=
[[ $status -eq 0 ]] || fail "exit code $status"
echo "PASS"

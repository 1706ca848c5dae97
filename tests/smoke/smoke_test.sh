#!/usr/bin/env bash
# The desktop program under Xvfb: the About box comes first, Enter closes it, the main window
# "Orvanel" appears, File > Exit with OK ends the program with exit code 0.
set -uo pipefail

program=${1:?usage: smoke_test.sh PROGRAM}
for tool in Xvfb xdotool; do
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
  [[ -s $work/program.log ]] && sed 's/^/  program: /' "$work/program.log"
  exit 1
}

# A free display number; Xvfb writes it to the descriptor once it accepts clients.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
[[ -s $work/display ]] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
# Sanitizer builds: leaks of the system libraries below Qt are not ours.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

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
    sleep 0.1
  done
  return 1
}

press() {  # window key
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.2
  xdotool key --clearmodifiers "$2"
}

about=$(wait_window '^About Orvanel$') || fail "the About box did not appear"
if xdotool search --onlyvisible --name '^Orvanel$' >/dev/null 2>&1; then
  fail "the main window showed before the About box was closed"
fi
press "$about" Escape
sleep 0.5
xdotool search --onlyvisible --name '^About Orvanel$' >/dev/null 2>&1 ||
  fail "Escape closed the About box"
press "$about" Return

main=$(wait_window '^Orvanel$') || fail "the main window \"Orvanel\" did not appear"
press "$main" alt+f
sleep 0.5
xdotool key x

confirm=$(wait_window '^Exit$') || fail "the Exit confirmation did not appear"
press "$confirm" Return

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

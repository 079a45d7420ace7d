#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the real binary on the X display, waits for its top-level window
# titled "Natterly", closes it like a window manager would and expects the
# process to end with status 0.
set -u
app=$1
closer=$2
xdotool=${3:-xdotool}
# The real X display, whatever the other tests run on.
export QT_QPA_PLATFORM=xcb

"$app" &
pid=$!

window=
for _ in $(seq 1 100); do
    window=$("$xdotool" search --onlyvisible --name '^Natterly$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "FAIL: the application ended before showing its window"
        exit 1
    fi
    sleep 0.2
done
if [ -z "$window" ]; then
    echo "FAIL: no visible window titled Natterly"
    kill "$pid"
    exit 1
fi
echo "found window $window titled '$("$xdotool" getwindowname "$window")'"

"$closer" "$window" || { kill "$pid"; exit 1; }

for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the application is still running after its window was closed"
    kill "$pid"
    exit 1
fi
wait "$pid"
status=$?
echo "exit status $status"
[ "$status" -eq 0 ]

#!/bin/sh
# Stops the private print server start-cupsd.sh started and removes its folder; its logs are
# kept in STATE_DIR/log.
#
#   stop-cupsd.sh STATE_DIR
set -eu

state=${1:?usage: stop-cupsd.sh STATE_DIR}
[ -f "$state/run" ] || exit 0
run=$(cat "$state/run")
case $run in
    /tmp/qelprt-cupsd.*) ;;
    *) echo "stop-cupsd.sh: $state/run names $run, not a server folder" >&2; exit 1 ;;
esac

pid=$(cat "$run/pid" 2> /dev/null || true)
# Only the server this fixture started: the pid must still be a cupsd on our configuration.
if [ -n "$pid" ] && grep -q "$run/conf/cupsd.conf" "/proc/$pid/cmdline" 2> /dev/null; then
    kill "$pid" 2> /dev/null || true
    tries=0
    while kill -0 "$pid" 2> /dev/null && [ "$tries" -lt 100 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
    kill -9 "$pid" 2> /dev/null || true
fi

rm -rf "$state/log"
[ -d "$run/log" ] && cp -r "$run/log" "$state/log"
rm -rf "$run"
rm -f "$state/run" "$state/server" "$state/queue" "$state/out"

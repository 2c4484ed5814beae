#!/bin/sh
# Starts a private print server for the printer tests (CTest fixture qelprt_cupsd):
# cupsd on a socket of its own, with one cups-pdf queue that is also its default destination.
#
#   start-cupsd.sh STATE_DIR [QUEUE]
#
# QUEUE names the queue (qelprt-pdf), so that two servers started side by side can be told apart
# by their queues.
#
# Leaves in STATE_DIR: server (the socket), queue (the queue's name), out (where cups-pdf puts
# its PDFs), run (the server's folder, removed by stop-cupsd.sh). When the machine cannot run
# the server, STATE_DIR/skip holds the reason and the script exits 77 (skipped).
#
# cups-pdf reads only /etc/cups/cups-pdf.conf. cupsd therefore runs in a private mount
# namespace in which a configuration of ours is mounted over that file: the real file is
# never changed, and nothing is left to restore if the test machine goes down mid-run.
set -eu

state=${1:?usage: start-cupsd.sh STATE_DIR [QUEUE]}
queue=${2:-qelprt-pdf}
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
backend=/usr/lib/cups/backend/cups-pdf
here=$(cd "$(dirname "$0")" && pwd)

skip() {
    printf '%s\n' "$1" > "$state/skip"
    echo "private print server skipped: $1"
    exit 77
}

fail() {
    echo "private print server: $1" >&2
    if [ -n "${run:-}" ] && [ -f "$run/log/error_log" ]; then tail -n 20 "$run/log/error_log" >&2; fi
    sh "$here/stop-cupsd.sh" "$state" || true
    exit 1
}

# A server left over from an interrupted run goes first.
sh "$here/stop-cupsd.sh" "$state" || true
rm -rf "$state"
mkdir -p "$state"

[ "$(id -u)" -eq 0 ] || skip "not running as root: cupsd and its backends need root"
# cupsd and lpadmin live in /usr/sbin, which need not be on PATH.
PATH=$PATH:/usr/sbin:/sbin
command -v cupsd > /dev/null || skip "cupsd is not installed (package cups)"
for tool in lpadmin lpstat; do
    command -v "$tool" > /dev/null || skip "$tool is not installed (package cups-client)"
done
cupsd=$(command -v cupsd)
for file in "$backend" "$ppd"; do
    [ -f "$file" ] || skip "cups-pdf is not installed (package printer-driver-cups-pdf)"
done
[ -f /etc/cups/cups-pdf.conf ] || skip "/etc/cups/cups-pdf.conf is missing (package printer-driver-cups-pdf)"
command -v unshare > /dev/null || skip "unshare is not installed (package util-linux)"
unshare -m true 2> /dev/null || skip "no private mount namespace here (unshare -m needs CAP_SYS_ADMIN)"
getent group lp > /dev/null || skip "there is no group lp for the filters to run as"

# A short path: the socket's name must fit in 108 bytes.
run=$(mktemp -d /tmp/qelprt-cupsd.XXXXXX)
printf '%s\n' "$run" > "$state/run"
chmod 755 "$run"
mkdir -p "$run/conf" "$run/cache" "$run/state" "$run/spool" "$run/log" "$run/out" "$run/pdf-spool"
# The filters run as lp and keep their temporary files here.
mkdir -p "$run/tmp"
chown root:lp "$run/tmp"
chmod 1770 "$run/tmp"
sock=$run/cups.sock

cat > "$run/conf/cupsd.conf" << CONF
Listen $sock
Browsing No
BrowseLocalProtocols none
WebInterface No
LogLevel info
ErrorPolicy abort-job
DefaultPolicy open
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy open>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF

cat > "$run/conf/cups-files.conf" << CONF
ServerRoot $run/conf
StateDir $run/state
CacheDir $run/cache
RequestRoot $run/spool
TempDir $run/tmp
AccessLog $run/log/access_log
ErrorLog $run/log/error_log
PageLog $run/log/page_log
Printcap $run/state/printcap
SystemGroup root
CONF

# Label 2: the job id is part of each output file's name.
cat > "$run/cups-pdf.conf" << CONF
Out $run/out
Spool $run/pdf-spool
Log $run/log
Grp root
Label 2
CONF

# Its own session, its output in its log folder: nothing ties it to the caller (CTest).
# The inner script's arguments are expanded by the inner shell.
# shellcheck disable=SC2016
setsid unshare -m --propagation private sh -c \
    'mount --bind "$1" /etc/cups/cups-pdf.conf && exec "$2" -f -c "$3" -s "$4"' \
    qelprt-cupsd "$run/cups-pdf.conf" "$cupsd" "$run/conf/cupsd.conf" "$run/conf/cups-files.conf" \
    > "$run/log/cupsd.out" 2>&1 < /dev/null &
printf '%s\n' "$!" > "$run/pid"

pid=$(cat "$run/pid")
tries=0
until [ -S "$sock" ] && lpstat -h "$sock" -r > /dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "cupsd did not answer within 10 s"
    kill -0 "$pid" 2> /dev/null || fail "cupsd ended at start: $(cat "$run/log/cupsd.out")"
    sleep 0.1
done
# setsid, unshare and sh each exec the next: the pid is the server's, which stop-cupsd.sh checks.
grep -q "$run/conf/cupsd.conf" "/proc/$pid/cmdline" 2> /dev/null ||
    fail "process $pid is not the server that was started"

lpadmin -h "$sock" -p "$queue" -E -v cups-pdf:/ -P "$ppd" 2> "$run/log/lpadmin.out" ||
    fail "lpadmin cannot add the queue: $(cat "$run/log/lpadmin.out")"
lpadmin -h "$sock" -d "$queue" 2>> "$run/log/lpadmin.out" ||
    fail "lpadmin cannot make the queue the default: $(cat "$run/log/lpadmin.out")"

printf '%s\n' "$sock" > "$state/server"
printf '%s\n' "$queue" > "$state/queue"
printf '%s\n' "$run/out" > "$state/out"
echo "private print server on $sock (pid $(cat "$run/pid")), queue $queue, output in $run/out"

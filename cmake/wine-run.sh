#!/bin/sh
# Runs one Windows program under Wine: wine-run.sh PREFIX PROGRAM [ARGS...].
# The private prefix is created on first use, under a lock so that parallel
# tests do not race; without a program the call only creates the prefix.
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=d"
export WINEARCH=win32
if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/system.reg" ]; then
            wineboot -i >/dev/null 2>&1
            wineserver -w
        fi
    ) 9>"$prefix.lock"
fi
[ $# -eq 0 ] && exit 0

# Wine's background services (services.exe and the rest) start with the first
# program and inherit its output; a test runner would then wait on that
# output until the services end. Start them here with the output going
# nowhere unless they run already for this prefix.
services_up() {
    for pid in $(pgrep -f 'services\.exe' 2>/dev/null); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" && return 0
    done
    return 1
}
services_up || wine cmd /c exit </dev/null >/dev/null 2>&1
exec wine "$@"

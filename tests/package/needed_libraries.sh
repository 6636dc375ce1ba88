#!/bin/sh
# The programs load no shared library but the C library: a script's start-up maps nothing
# else (Readline and terminfo are linked in; nothing may pull in the C++ runtime).
#   needed_libraries.sh PROGRAM...
status=0
for prog in "$@"; do
    needed=$(readelf -d "$prog" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
    if [ "$needed" != "libc.so.6 " ]; then
        echo "$prog needs: $needed(want only libc.so.6)" >&2
        status=1
    fi
done
exit $status

#!/bin/sh
# The programs load no shared library but the C library: a script's start-up maps nothing
# else (Readline and terminfo are loaded when a terminal is read; nothing may pull in the C++
# runtime). And they bind every symbol at start-up, so a forked child resolves nothing on its
# way to execve.
#   needed_libraries.sh PROGRAM...
status=0
for prog in "$@"; do
    dynamic=$(readelf -d "$prog")
    needed=$(printf '%s\n' "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
    if [ "$needed" != "libc.so.6 " ]; then
        echo "$prog needs: $needed(want only libc.so.6)" >&2
        status=1
    fi
    if ! printf '%s\n' "$dynamic" | grep -q 'BIND_NOW'; then
        echo "$prog binds its symbols lazily (want -z now)" >&2
        status=1
    fi
done
exit $status

#!/usr/bin/env bash
# Install and uninstall into a DESTDIR, then the Debian package: its contents, its control
# data, and the programs unpacked from it (nothing is installed on the machine).
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

make --no-print-directory install DESTDIR="$work/dest" PREFIX=/opt/vx >/dev/null
for f in bin/vandrilox bin/vandrilox-shell share/man/man1/vandrilox.1 share/man/man1/vandrilox-shell.1; do
    [ -f "$work/dest/opt/vx/$f" ] || fail "install did not write $f"
done
[ "$("$work/dest/opt/vx/bin/vandrilox-shell" -c 'echo installed')" = installed ] || fail "installed shell"
make --no-print-directory uninstall DESTDIR="$work/dest" >/dev/null
left=$(find "$work/dest" -type f)
[ -z "$left" ] || fail "uninstall left: $left"
echo "install and uninstall into DESTDIR: ok"

deb=$(ls -1 build/release/vandrilox_*.deb | tail -n 1)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/vandrilox ./usr/bin/vandrilox-shell ./usr/share/man/man1/vandrilox.1 ./usr/share/man/man1/vandrilox-shell.1; do
    grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
done
info=$(dpkg-deb -I "$deb")
grep -q '^ Package: vandrilox$' <<<"$info" || fail "package name"
grep -q '^ Depends: .*libc6' <<<"$info" || fail "no libc6 dependency"
dpkg-deb -e "$deb" "$work/control"
grep -q 'add-shell /usr/bin/vandrilox-shell' "$work/control/postinst" || fail "postinst"
grep -q 'remove-shell /usr/bin/vandrilox-shell' "$work/control/postrm" || fail "postrm"
dpkg-deb -x "$deb" "$work/unpacked"
[ "$("$work/unpacked/usr/bin/vandrilox-shell" -c 'echo from the package')" = "from the package" ] ||
    fail "unpacked shell"
printf 'echo ok | cat\n' > "$work/line"
"$work/unpacked/usr/bin/vandrilox" "$work/line" || fail "unpacked driver"
echo "package $(basename "$deb"): contents, control data and programs ok"

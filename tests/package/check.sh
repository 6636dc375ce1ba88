#!/usr/bin/env bash
# Install and uninstall into a DESTDIR, then the Debian package, built by debuild from a clean
# clone of this repository (its committed state): its contents and control data, lintian's
# verdict on the source and binary packages, and dpkg installing, upgrading, removing and
# purging it in a scratch root, which shows what the maintainer scripts do to /etc/shells there.
# Nothing is installed on the machine and its /etc/shells is not touched.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

# A manifest of its own, so that an install this tree made elsewhere is neither in the way nor
# forgotten.
make --no-print-directory install DESTDIR="$work/dest" PREFIX=/opt/vx MANIFEST="$work/manifest" >/dev/null
for f in bin/vandrilox bin/vandrilox-shell share/man/man1/vandrilox.1 share/man/man1/vandrilox-shell.1; do
    [ -f "$work/dest/opt/vx/$f" ] || fail "install did not write $f"
done
[ "$("$work/dest/opt/vx/bin/vandrilox-shell" -c 'echo installed')" = installed ] || fail "installed shell"
make --no-print-directory uninstall DESTDIR="$work/dest" PREFIX=/opt/vx MANIFEST="$work/manifest" >/dev/null
[ ! -e "$work/dest" ] || fail "uninstall left: $(find "$work/dest")"
echo "install and uninstall into DESTDIR: ok"

# The package from a clean clone, built as a Debian builder would (source and binary).
repo=$(git rev-parse --show-toplevel)
git clone -q "$repo" "$work/clone/vandrilox"
(cd "$work/clone/vandrilox" && debuild --no-lintian -us -uc -j"${JOBS:-$(nproc)}") >"$work/build.log" 2>&1 ||
    fail "debuild in a clean clone: $(tail -n 40 "$work/build.log")"
tests/package/lintian.sh "$work"/clone/vandrilox_*.changes
debs=("$work"/clone/vandrilox_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "want one package from the clone: ${debs[*]}"
deb=${debs[0]}

# Contents: the programs in /usr/bin, compressed manual pages, the copyright file and the
# changelog, and nothing else.
want='./usr/bin/vandrilox
./usr/bin/vandrilox-shell
./usr/share/doc/vandrilox/changelog.gz
./usr/share/doc/vandrilox/copyright
./usr/share/man/man1/vandrilox-shell.1.gz
./usr/share/man/man1/vandrilox.1.gz'
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)
[ "$files" = "$want" ] || fail "package files differ:
$(diff <(echo "$want") <(echo "$files") || true)"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vandrilox ] || fail "package name"
[ "$(field Section)" = shells ] || fail "section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "priority: $(field Priority)"
maintainer=$(field Maintainer)
[[ $maintainer =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\.[a-z]+\>$ && $maintainer != *localhost* ]] ||
    fail "maintainer: $maintainer"
# The shell loads Readline (and through it terminfo) from the system's shared library when it
# first reads a terminal: the package depends on it though no program links it.
depends=$(field Depends)
for p in libc6 libreadline8; do
    grep -qE "(^|, )$p( |,|\$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done

dpkg-deb -x "$deb" "$work/unpacked"
doc=$work/unpacked/usr/share/doc/vandrilox
head -n 1 "$doc/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright file is not machine-readable"
grep -qx 'License: GPL-3+' "$doc/copyright" || fail "copyright file names no GPL-3+ licence"
grep -q '^ .*/usr/share/common-licenses/GPL-3' "$doc/copyright" || fail "copyright: licence text"
head -n 1 LICENSE | grep -q 'GNU GENERAL PUBLIC LICENSE' || fail "LICENSE"
zcat "$doc/changelog.gz" | head -n 1 | grep -q "^vandrilox ($(field Version)) " ||
    fail "changelog's first entry is not $(field Version)"
for prog in vandrilox vandrilox-shell; do
    needed=$(readelf -d "$work/unpacked/usr/bin/$prog" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
    [ "$needed" = "libc.so.6 " ] || fail "$prog needs: $needed"
    [ -z "$(readelf -S "$work/unpacked/usr/bin/$prog" | grep -E '\.symtab|\.debug_')" ] ||
        fail "$prog is not stripped"
done
# Debian's hardening (PIE, stack protector, fortified functions, read-only relocations, immediate
# binding); this compiler offers no control-flow protection to ask for.
hardening-check --nocfprotection --quiet "$work"/unpacked/usr/bin/* || fail "hardening"
[ "$("$work/unpacked/usr/bin/vandrilox-shell" -c 'echo from the package')" = "from the package" ] ||
    fail "unpacked shell"
# At a terminal the shell loads Readline by its name, which the package's Depends provides.
term=$(printf 'echo at a terminal\nexit\n' | timeout 20 script -qfec "'$work/unpacked/usr/bin/vandrilox-shell' --norc" /dev/null 2>&1) ||
    fail "unpacked shell at a terminal: $term"
[[ $term == *"at a terminal"* && $term != *"line editing:"* ]] || fail "line editing at a terminal: $term"
printf 'echo ok | cat\n' > "$work/line"
"$work/unpacked/usr/bin/vandrilox" "$work/line" || fail "unpacked driver"
echo "package $(basename "$deb"): contents, control data and programs ok"

# dpkg in a scratch root: the maintainer scripts run outside a chroot, with DPKG_ROOT set,
# which add-shell and remove-shell honour. The starting /etc/shells has entries that look like
# the package's and must survive it.
root=$work/root
mkdir -p "$root/etc" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" \
    "$root/var/lib/dpkg/triggers"
: > "$root/var/lib/dpkg/status"
shells_before='# /etc/shells: valid login shells
/bin/sh
/usr/bin/sh
/usr/local/bin/vandrilox-shell
/usr/bin/vandrilox-shell.old'
printf '%s\n' "$shells_before" > "$root/etc/shells"
shells_installed="$shells_before
/bin/vandrilox-shell
/usr/bin/vandrilox-shell"
in_root() {
    PATH="$PATH:/usr/sbin:/sbin" dpkg --root="$root" --log="$work/dpkg.log" --force-not-root \
        --force-script-chrootless --force-depends "$@" >"$work/dpkg.out" 2>&1 ||
        fail "dpkg $*: $(cat "$work/dpkg.out")"
}
shells_are() {
    [ "$(cat "$root/etc/shells")" = "$2" ] || fail "/etc/shells after $1:
$(diff <(echo "$2") "$root/etc/shells" || true)"
}
in_root -i "$deb"
shells_are "installation" "$shells_installed"
[ -x "$root/usr/bin/vandrilox-shell" ] && [ -x "$root/usr/bin/vandrilox" ] ||
    fail "dpkg did not install the programs in /usr/bin"
[ "$("$root/usr/bin/vandrilox-shell" -c 'echo installed by dpkg')" = "installed by dpkg" ] ||
    fail "shell installed by dpkg"
in_root -i "$deb"
shells_are "an upgrade" "$shells_installed"
in_root -r vandrilox
shells_are "removal" "$shells_before"
[ ! -e "$root/usr/bin/vandrilox-shell" ] || fail "removal left the shell"
in_root -P vandrilox
shells_are "purge" "$shells_before"
in_root -i "$deb"
in_root -P vandrilox
shells_are "a purge straight after installation" "$shells_before"
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print | LC_ALL=C sort)
[ "$left" = "./etc/shells" ] || fail "purge left: $left"
echo "dpkg in a scratch root: install, upgrade, remove and purge keep /etc/shells exact"

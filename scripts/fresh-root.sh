#!/usr/bin/env bash
# Tries the README's two commands as a newcomer would: in a new, minimal Debian 12 root.
#   sudo bash scripts/fresh-root.sh [ROOT_DIR]     (default: a new folder under /var/tmp)
# Builds the root with debootstrap (minbase, from this machine's Debian package source), clones
# this checkout's HEAD into it, and runs there, as root and in order, the README's first two
# commands: the main job, then the tests. What they print goes to ROOT_DIR/fresh-root-*.log; the
# end of each log and a line per command (exit code, minutes) are printed here. Run it after a
# change to set-up: every tool a stage needs must come from scripts/setup.sh, and a machine that
# happens to have one already proves nothing. Needs root (debootstrap, chroot, mounts).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $(id -u) -ne 0 ]]; then
  echo "fresh-root: needs root (debootstrap, chroot and mounts); run it with sudo" >&2
  exit 2
fi
bash scripts/setup.sh fresh-root

root=${1:-$(mktemp -d /var/tmp/stbflash-fresh-root.XXXXXX)}
# The first Debian source this machine uses, so that the root is built from what apt here reaches.
mirror=$(
  { grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources || true
    grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list || true
  } | awk '{print $2}' | grep -m1 '/debian/*$' || true
)
mirror=${mirror:-http://deb.debian.org/debian}

mounted=()
cleanup() {
  local m
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
bind() {  # bind FROM: the host's FROM seen at the same place inside the root
  mkdir -p "$root$1"
  mount --bind "$1" "$root$1"
  mounted+=("$root$1")
}

if [[ ! -x $root/usr/bin/apt-get ]]; then
  echo "fresh-root: debootstrap --variant=minbase bookworm $root $mirror"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log" >&2; exit 1; }
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
bind /dev
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" && mounted+=("$root/dev/pts")
mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx" && mounted+=("$root/dev/ptmx")
mount -t tmpfs tmpfs "$root/tmp" && mounted+=("$root/tmp")

# A clone as a newcomer gets it: committed work only. git itself is not in a minimal root, so the
# clone is made here and copied in.
rm -rf "$root/root/stbflash"
git clone -q --no-local "$PWD" "$root/root/stbflash"

# The README's first two commands, in their order.
mapfile -t commands < <(sed -n '/^```sh$/,/^```$/p' README.md | grep -v '^```' | sed 's/ *#.*//' |
  head -n 2)
status=0
for ((n = 0; n < ${#commands[@]}; n++)); do
  command=${commands[n]}
  log="$root/fresh-root-$((n + 1)).log"
  start=$SECONDS
  set +e
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    TERM=dumb LANG=C.UTF-8 CI=true /bin/bash -c "cd /root/stbflash && $command" >"$log" 2>&1
  rc=$?
  set -e
  echo "---- $command (last lines of $log)"
  tail -n 25 "$log"
  printf 'fresh-root: %-22s exit %d after %d min %02d s\n' "$command" "$rc" \
    $(((SECONDS - start) / 60)) $(((SECONDS - start) % 60))
  ((rc == 0)) || status=1
done
exit $status

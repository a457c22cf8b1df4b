#!/usr/bin/env bash
# Makes the packages of a Linux build folder and of a Windows build folder, and tries them:
#   scripts/package.sh [LINUX_BUILD_DIR] [WINDOWS_BUILD_DIR]   (default build-release, build-win)
# The .deb is unpacked into a scratch root, where its programs must run from their installed
# places: stbflash --version and stbflash info on a sample image written by the packaged
# stbmkimage; its dependencies must be Debian packages apt can resolve. On CI (CI=true, as root)
# it is also installed with apt-get, tried the same way and removed. The Windows zip must hold the
# programs, the README, the changes and the licence. Prints "package: N passed, 0 failed" at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build-release}
windows=${2:-build-win}
passed=0

check() {  # check WHAT COMMAND...: runs the command, says what passed, stops on a failure
  local what=$1
  shift
  if ! "$@"; then
    echo "package: FAILED: $what" >&2
    exit 1
  fi
  echo "package: $what"
  passed=$((passed + 1))
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$linux" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux/CMakeCache.txt")
deb="$linux/stbflash_${version}_$(dpkg --print-architecture).deb"
check "$(basename "$deb") made" test -f "$deb"

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for file in ./usr/bin/stbflash ./usr/bin/stbflash-wizard ./usr/bin/stbsim ./usr/bin/stbmkimage \
  ./usr/share/man/man1/stbflash.1.gz ./usr/share/man/man1/stbflash-wizard.1.gz \
  ./usr/share/man/man1/stbsim.1.gz ./usr/share/man/man1/stbmkimage.1.gz \
  ./usr/share/applications/stbflash-wizard.desktop \
  ./usr/share/icons/hicolor/scalable/apps/stbflash-wizard.svg ./usr/share/doc/stbflash/README.md \
  ./usr/share/doc/stbflash/CHANGELOG.md ./usr/share/doc/stbflash/copyright; do
  check "holds $file" grep -qx "$file" <<<"$contents"
done
depends=$(dpkg-deb --field "$deb" Depends)
check "depends on Debian packages ($depends)" grep -q libqt6widgets6 <<<"$depends"
check "its dependencies resolve" apt-get install --simulate --quiet=2 "$(realpath "$deb")"

# Runs the installed programs under ROOT: --version, a sample image, info on it.
try_installed() {
  local root=$1 bin=$1/usr/bin
  "$bin/stbflash" --version | grep -q "^stbflash $version" &&
    "$bin/stbmkimage" "$scratch/sample.bin" >/dev/null &&
    "$bin/stbflash" info "$scratch/sample.bin" | grep -q allcode &&
    "$bin/stbflash-wizard" --version | grep -q "^stbflash-wizard $version" &&
    "$bin/stbsim" --version | grep -q "^stbsim $version"
}
dpkg-deb --extract "$deb" "$scratch/root"
check "runs from a scratch root (--version, info on a sample)" try_installed "$scratch/root"

if [[ ${CI:-} == true && $(id -u) -eq 0 ]]; then
  # apt, not a bare dpkg -i: it brings the dependencies a fresh system lacks, as the README says.
  check "installs with apt-get install ./" apt-get install -y -qq "$(realpath "$deb")"
  check "runs installed (--version, info on a sample)" try_installed ""
  check "removes with dpkg -r" dpkg -r stbflash
fi

(cd "$windows" && cpack -G ZIP >/dev/null)
zip="$windows/stbflash-${version}-win64.zip"
check "$(basename "$zip") made" test -f "$zip"
listing=$(cmake -E tar tf "$zip")
for file in stbflash.exe stbflash-wizard.exe stbmkimage.exe README.md LICENSE CHANGELOG.md; do
  check "zip holds $file" grep -q "/$file\$" <<<"$listing"
done

echo "package: $passed passed, 0 failed"

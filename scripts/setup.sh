#!/usr/bin/env bash
# Installs everything stbflash needs to build, test and run on Debian 12, through apt-get.
# Safe to run again: it does nothing when every package is already there.
#   bash scripts/setup.sh            the Linux build, its tests and tools
#   bash scripts/setup.sh windows    also the Windows cross build and wine to test it (about 1.8 GB,
#                                    so only the Windows build and its test stage ask for it)
#   bash scripts/setup.sh fresh-root debootstrap, to try the README's commands in a new Debian root
# It needs root, or sudo for a user who may use it; it says so and stops when neither is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  help2man                            # the man pages, written from each program's --help
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcli11-dev
  nlohmann-json3-dev                  # the tests read the --json lines with it
  clang libclang-rt-14-dev            # libFuzzer and the sanitizer runtimes
  clang-format git                    # the format check of the sources
  clang-tidy                          # the naming rule and bug-prone checks (scripts/tidy.sh)
  qt6-base-dev libgl1-mesa-dev        # the wizard
  fonts-dejavu-core fontconfig        # the wizard's font, also offscreen in tests
  xvfb xauth                          # screenshots of the wizard on a machine without a display
  file                                # the .deb's maker asks it what each installed file is
  procps                              # ps and pgrep, which the Windows stage uses to watch wine
)
for part in "$@"; do
  case $part in
    windows)
      # The posix-threads variant of the cross compiler gives std::thread; wine runs the tests.
      packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64)
      ;;
    fresh-root)
      packages+=(debootstrap)
      ;;
    *)
      echo "setup: unknown part $part (known: windows, fresh-root)" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  # sudo -v asks for the password once (if sudo wants one) and fails for a user it does not know.
  if ! command -v sudo >/dev/null || ! sudo -v; then
    echo "setup: these Debian packages are missing: ${missing[*]}" >&2
    echo "setup: installing them needs root; run this as root, or as a user who may use sudo" >&2
    exit 1
  fi
  SUDO="sudo"
fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

#!/usr/bin/env bash
# Keeps the layers in one direction. Each folder may include headers of the folders listed for it
# here and of its own, nothing above it or beside it; the core (base ... run) includes no operating
# system or GUI header outside the files named for an OS (*_posix, *_linux, *_win32).
# Prints every include that breaks a rule, with its file and line, and fails if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

core="base serial image state protocol run"
declare -A allowed=(
  [base]=""
  [serial]="base"
  [image]="base"
  [state]="base serial image"
  [protocol]="base serial image state"
  [run]="base serial image state protocol"
  [sim]="base serial image"
  [cli]="$core sim"
  [wizard/logic]="$core"
  [wizard/sim]="$core wizard/logic sim"
  [wizard/qt]="$core wizard/logic wizard/sim sim"
  [wizard/win32]="$core wizard/logic wizard/sim sim"
)

# The folder (layer) a path belongs to: wizard/<part> for the wizard, else the first component.
layer_of() {
  case $1 in
    wizard/*) local rest=${1#wizard/}; echo "wizard/${rest%%/*}" ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

bad=0
while IFS= read -r file; do
  layer=$(layer_of "$file")
  [[ -n ${allowed[$layer]+set} ]] || continue  # tests, bench, fuzz and tools may use any layer
  ok=" $layer ${allowed[$layer]} "
  os_file=0
  [[ $file =~ _(posix|linux|win32)\.(h|cpp)$ ]] && os_file=1
  in_core=0
  [[ " $core " == *" $layer "* ]] && in_core=1
  while IFS=: read -r line text; do
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      target=$(layer_of "${BASH_REMATCH[1]}")
      if [[ -n $target && $ok != *" $target "* ]]; then
        echo "$file:$line: $layer may not include ${BASH_REMATCH[1]} ($target is above or beside it)"
        bad=1
      fi
    elif ((in_core && !os_file)) && [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      header=${BASH_REMATCH[1]}
      # Standard C++ headers have no extension and no folder; everything else belongs to an OS,
      # a toolkit or a library.
      if [[ $header == *.* || $header == */* || $header == Q* ]]; then
        echo "$file:$line: core code may not include <$header> (only files named *_posix, *_linux, *_win32 reach the OS)"
        bad=1
      fi
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(git ls-files -- '*.h' '*.hpp' '*.cpp' '*.cc')

if ((bad)); then
  echo "layers: includes above break the order base < serial, image < state < protocol < run < cli, wizard" >&2
  exit 1
fi
echo "layers: every include keeps the order"

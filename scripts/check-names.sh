#!/usr/bin/env bash
# Keeps data members to one rule, m_camelCase, in every source (the Windows-only ones included,
# which the clang-tidy run of the Linux build never sees). A member that starts with a capital
# (m_Sequence) or with a Hungarian type prefix (m_bFrozen, m_nCount, m_pView, m_strName, m_hWnd)
# is refused unless .clang-tidy's PrivateMemberIgnoredRegexp lists it: the one list of the names that
# keep their documented form.
# Prints every such name with its file and line, and fails if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# The value of one of .clang-tidy's options.
option() {
  sed -n "/readability-identifier-naming.$1\$/{n;s/^ *value: *'\(.*\)'\$/\1/p}" .clang-tidy
}
kept=$(option PrivateMemberIgnoredRegexp)
if [[ -z $kept ]]; then
  echo "check-names: no PrivateMemberIgnoredRegexp found in .clang-tidy" >&2
  exit 2
fi
# One list: protected members keep the same names, public ones these and m_camelCase.
if [[ $(option ProtectedMemberIgnoredRegexp) != "$kept" ||
  $(option PublicMemberIgnoredRegexp) != "$kept|"* ]]; then
  echo "check-names: .clang-tidy's Protected/PublicMemberIgnoredRegexp differ from the private one" >&2
  exit 1
fi

found=$(git ls-files '*.h' '*.cpp' |
  xargs grep -noE '\bm_([A-Z]|(a|b|n|p|h|cs|str|ov)[A-Z])[A-Za-z0-9_]*' |
  awk -F: -v kept="$kept" '$3 !~ kept' || true)
if [[ -n $found ]]; then
  echo "check-names: members must be m_camelCase (or a name kept in .clang-tidy):" >&2
  echo "$found" >&2
  exit 1
fi
echo "names: every member m_camelCase or a kept documented name"

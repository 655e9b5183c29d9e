#!/usr/bin/env bash
# The bash completion keeps file names with spaces and other special characters whole, for
# the game file and for --apply, and still completes the options.
#   check_completion.sh COMPLETION_SCRIPT
set -euo pipefail
completion=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "check_completion: $*" >&2
  exit 1
}
cd "$tmp"
touch 'my game.exe' "my mod's [v2] \$x.csv" other.exe

# complete WORD...: the completions of the last word, one per line.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _velloran; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}

[[ $(complete_words velloran my) == "my game.exe"$'\n'"my mod's [v2] \$x.csv" ]] ||
  fail "names with spaces: '$(complete_words velloran my)'"
[[ $(complete_words velloran --apply 'my m') == "my mod's [v2] \$x.csv" ]] ||
  fail "--apply: '$(complete_words velloran --apply 'my m')'"
[[ $(complete_words velloran --dump --fo) == "--format"$'\n'"--force" ]] ||
  fail "options: '$(complete_words velloran --dump --fo)'"
[[ $(complete_words velloran --format j) == json ]] || fail "formats"
echo "ok: completion"

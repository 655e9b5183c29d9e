#!/usr/bin/env bash
# check_install.sh prefix CMAKE BUILD SOURCE: cmake --install into a temporary prefix puts the
#   binary in bin and the manual page in share/man/man1, and the installed binary runs.
# check_install.sh deb CPACK BUILD SOURCE: cpack -G DEB builds a package of both, with its
#   maintainer and description set.
set -euo pipefail
mode=$1 tool=$2 build=$3 source=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

case "$mode" in
prefix)
  "$tool" --install "$build" --prefix "$tmp/prefix" >"$tmp/log" || { cat "$tmp/log"; fail "install"; }
  bin=$tmp/prefix/bin/velloran
  man=$tmp/prefix/share/man/man1/velloran.1
  [[ -f "$bin" && -x "$bin" ]] || fail "no executable $bin"
  cmp -s "$man" "$source/docs/velloran.1" || fail "$man is not docs/velloran.1"
  # The bash completion is installed and completes the options.
  completion=$tmp/prefix/share/bash-completion/completions/velloran
  cmp -s "$completion" "$source/completion/velloran" || fail "no bash completion at $completion"
  words=$(bash -c 'source "$1"; COMP_WORDS=(velloran --dump --fo); COMP_CWORD=2; _velloran
    echo "${COMPREPLY[*]}"' _ "$completion")
  [[ $words == "--format --force" ]] || fail "completion of --fo: '$words'"
  # Without a terminal the installed binary refuses to start: exit code 1, a message, and
  # nothing on standard output.
  status=0
  "$bin" </dev/null >"$tmp/out" 2>"$tmp/err" || status=$?
  [[ $status -eq 1 ]] || fail "installed binary without a terminal: exit $status, not 1"
  [[ -s "$tmp/err" && ! -s "$tmp/out" ]] || fail "installed binary: no message, or output"
  # The manual page formats without a warning.
  if command -v groff >/dev/null; then
    groff -man -Tutf8 -ww -z "$man" 2>"$tmp/groff" || fail "groff failed"
    [[ ! -s "$tmp/groff" ]] || { cat "$tmp/groff"; fail "groff warnings"; }
  fi
  ;;
deb)
  "$tool" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/log" 2>&1 ||
    { cat "$tmp/log"; fail "cpack"; }
  debs=("$tmp"/pkg/velloran_*.deb)
  [[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { ls -R "$tmp/pkg"; fail "no single .deb"; }
  deb=${debs[0]}
  if command -v dpkg-deb >/dev/null; then
    dpkg-deb -c "$deb" | awk '{print $NF}' >"$tmp/files"
    grep -qx './usr/bin/velloran' "$tmp/files" || { cat "$tmp/files"; fail "no usr/bin/velloran"; }
    grep -qx './usr/share/man/man1/velloran.1' "$tmp/files" ||
      { cat "$tmp/files"; fail "no usr/share/man/man1/velloran.1"; }
    [[ -n "$(dpkg-deb -f "$deb" Maintainer)" ]] || fail "no Maintainer field"
    [[ "$(dpkg-deb -f "$deb" Package)" == velloran ]] || fail "package name"
    dpkg-deb -f "$deb" Description | grep -q DUNE2.EXE || fail "description"
    mkdir "$tmp/unpacked"
    dpkg-deb -x "$deb" "$tmp/unpacked"
    cmp -s "$tmp/unpacked/usr/share/man/man1/velloran.1" "$source/docs/velloran.1" ||
      fail "packaged manual page differs from docs/velloran.1"
  else
    # Without dpkg the archive's data member is still checked to be there.
    (cd "$tmp" && ar t "$deb") | grep -q '^data\.tar' || fail "no data member in $deb"
  fi
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "ok: $mode"

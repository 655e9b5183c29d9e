#!/usr/bin/env bash
# check_install.sh prefix CMAKE BUILD SOURCE VERSION: cmake --install into a temporary prefix
#   puts the binary in bin and the manual page, with VERSION filled in, in share/man/man1,
#   and the installed binary runs.
# check_install.sh deb CPACK BUILD SOURCE VERSION: cpack -G DEB builds a package of both, the
#   manual page, changelog and release notes compressed as Debian asks, with a copyright
#   file, its maintainer and description set, and no error from lintian where lintian is
#   installed.
set -euo pipefail
mode=$1 tool=$2 build=$3 source=$4 version=$5
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The manual page as it must be installed: docs/velloran.1 with the version filled in.
sed "s/@PROJECT_VERSION@/$version/g" "$source/docs/velloran.1" >"$tmp/expected.1"
grep -q "\"velloran $version\"" "$tmp/expected.1" ||
  fail "no version placeholder in docs/velloran.1"

# check_gzip FILE: compressed with gzip -9n, so no file name and no time stamp are stored.
check_gzip() {
  gzip -t "$1" || fail "$1 is no gzip file"
  local header
  header=$(od -An -tx1 -N10 "$1" | tr -d ' \n')
  # Flags (byte 3) without FNAME, time stamp (bytes 4-7) zero, extra flags (byte 8) 02: -9.
  [[ ${header:6:2} == 00 && ${header:8:8} == 00000000 && ${header:16:2} == 02 ]] ||
    fail "$1 is not compressed with gzip -9n (header $header)"
}

case "$mode" in
prefix)
  "$tool" --install "$build" --prefix "$tmp/prefix" >"$tmp/log" ||
    { cat "$tmp/log"; fail "install"; }
  bin=$tmp/prefix/bin/velloran
  man=$tmp/prefix/share/man/man1/velloran.1
  [[ -f "$bin" && -x "$bin" ]] || fail "no executable $bin"
  cmp -s "$man" "$tmp/expected.1" || fail "$man is not docs/velloran.1 with version $version"
  # The Debian files are the package's alone.
  [[ ! -e "$tmp/prefix/share/doc" && ! -e "$man.gz" ]] || fail "Debian files in a plain install"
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
  if ! command -v dpkg-deb >/dev/null; then
    # Without dpkg the archive's data member is still checked to be there.
    grep -q '^data\.tar' <<<"$(cd "$tmp" && ar t "$deb")" || fail "no data member in $deb"
    echo "ok: $mode (without dpkg-deb)"
    exit 0
  fi
  dpkg-deb -c "$deb" | awk '{print $NF}' >"$tmp/files"
  for file in usr/bin/velloran usr/share/man/man1/velloran.1.gz \
    usr/share/doc/velloran/copyright usr/share/doc/velloran/changelog.Debian.gz \
    usr/share/doc/velloran/NEWS.md.gz; do
    grep -qx "./$file" "$tmp/files" || { cat "$tmp/files"; fail "no $file"; }
  done
  ! grep -qx './usr/share/man/man1/velloran.1' "$tmp/files" || fail "uncompressed manual page"
  [[ -n "$(dpkg-deb -f "$deb" Maintainer)" ]] || fail "no Maintainer field"
  [[ "$(dpkg-deb -f "$deb" Package)" == velloran ]] || fail "package name"
  [[ "$(dpkg-deb -f "$deb" Version)" == "$version"-* ]] || fail "package version"
  grep -q DUNE2.EXE <<<"$(dpkg-deb -f "$deb" Description)" || fail "description"
  mkdir "$tmp/unpacked"
  dpkg-deb -x "$deb" "$tmp/unpacked"
  man=$tmp/unpacked/usr/share/man/man1/velloran.1.gz
  changelog=$tmp/unpacked/usr/share/doc/velloran/changelog.Debian.gz
  check_gzip "$man"
  check_gzip "$changelog"
  check_gzip "$tmp/unpacked/usr/share/doc/velloran/NEWS.md.gz"
  gzip -dc "$man" | cmp -s - "$tmp/expected.1" ||
    fail "packaged manual page is not docs/velloran.1 with version $version"
  # The changelog's latest entry is this package's version.
  sed -n 1p <<<"$(gzip -dc "$changelog")" | grep -qF "velloran ($(dpkg-deb -f "$deb" Version))" ||
    fail "changelog does not start with the package's version"
  if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" >"$tmp/lintian" 2>&1 || { cat "$tmp/lintian"; fail "lintian"; }
  fi
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "ok: $mode"

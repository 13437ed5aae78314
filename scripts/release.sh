#!/usr/bin/env bash
# Builds the release of qondel from this tree, byte for byte reproducibly:
#   bash scripts/release.sh [DIR]        (default dist/)
# writes into DIR
#   qondel_VERSION_amd64.deb               Debian package
#   qondel-VERSION-linux-x86_64.tar.gz     statically linked Linux binaries
#   qondel-VERSION-win64.zip               Windows console programs
#   qondel-VERSION-dos.zip                 DOS package (APPINFO, BIN, DOC,
#                                          SOURCE)
#   qondel-templates-VERSION.vsix          the VS Code extension
#                                          (scripts/vsix.sh; npm)
#   qondel-VERSION.tar.gz                  the source (from a git checkout)
#   SHA256SUMS
# The tree is a git checkout or the unpacked source tarball.  The source
# tarball is made only from git (git archive of HEAD); it carries MANIFEST,
# the list of its files, and SOURCE_DATE_EPOCH, so that a release built from
# it gives the other packages byte for byte as from the checkout.
# Every build starts in a fresh build-release-* folder.  Time stamps come
# from SOURCE_DATE_EPOCH (default: the time of the last commit, or the
# file SOURCE_DATE_EPOCH in the unpacked source tarball).
set -euo pipefail

# What the release needs, installed with apt-get when missing.
bash "$(dirname "$0")/need.sh" cmake make g++ \
  x86_64-w64-mingw32-g++=g++-mingw-w64-x86-64 dpkg-shlibdeps=dpkg-dev \
  groff=groff-base zip git python3 \
  /usr/include/nlohmann/json.hpp=nlohmann-json3-dev

# DIR is taken from where the command is run; dist/ is at the top of the tree.
if [ -n "${1:-}" ]; then
  mkdir -p "$1"
  out=$(cd "$1" && pwd)
fi
cd "$(dirname "$0")/.."
src=$PWD
if [ -z "${1:-}" ]; then
  mkdir -p dist
  out=$src/dist
fi
umask 022
export LC_ALL=C TZ=UTC

# The maintainer named in the Debian package and the DOS package's LSM.
MAINTAINER="The qondel authors <authors@qondel.example>"

version=$(sed -n 's/^project(qondel VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no project(qondel VERSION ...) in CMakeLists.txt" >&2; exit 1; }

# A git checkout (this folder its top, not a folder inside another
# project's checkout), or the unpacked source tarball.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
  from_git=yes
elif [ -f MANIFEST ] && [ -f SOURCE_DATE_EPOCH ]; then
  from_git=
else
  echo "neither a git checkout nor an unpacked source tarball (MANIFEST, SOURCE_DATE_EPOCH)" >&2
  exit 1
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if [ -n "$from_git" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  else
    SOURCE_DATE_EPOCH=$(tr -d '\r\n' <SOURCE_DATE_EPOCH)
  fi
fi
case $SOURCE_DATE_EPOCH in
  '' | *[!0-9]*) echo "SOURCE_DATE_EPOCH is not a number of seconds: '$SOURCE_DATE_EPOCH'" >&2; exit 1 ;;
esac
export SOURCE_DATE_EPOCH
sde=$SOURCE_DATE_EPOCH
if [ -n "$from_git" ] && [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "warning: uncommitted changes: the binaries have them, the source tarball (HEAD) does not" >&2
fi

deb=qondel_${version}_amd64.deb
linux=qondel-${version}-linux-x86_64.tar.gz
win=qondel-${version}-win64.zip
dos=qondel-${version}-dos.zip
source=qondel-${version}.tar.gz
packages=("$deb" "$linux" "$win" "$dos")
# The editor extension is released with the same version.
vsix=qondel-templates-$version.vsix
vsix_version=$(python3 -c 'import json, sys; print(json.load(sys.stdin)["version"])' \
  <editors/vscode/package.json)
[ "$vsix_version" = "$version" ] || {
  echo "editors/vscode/package.json has version $vsix_version, the release $version" >&2
  exit 1
}
packages+=("$vsix")
# From the unpacked tarball, a source tarball beside it stays as it is.
[ -z "$from_git" ] || packages+=("$source")
for f in "${packages[@]}" SHA256SUMS; do
  rm -f "$out/$f"
done

stage=build-release-stage
rm -rf build-release-deb build-release-static build-release-win \
  build-release-dos "$stage"
mkdir -p "$stage"

# No path of this machine in any binary: every source and build path is
# written relative to the top of the tree.
map="-ffile-prefix-map=$src=."

# configure BUILD_DIR CXXFLAGS LDFLAGS [CMAKE ARGS...]; then builds it.
build() {
  local dir=$1 cxxflags=$2 ldflags=$3
  shift 3
  echo "== $dir"
  CXXFLAGS="$cxxflags" LDFLAGS="$ldflags" cmake -S . -B "$dir" \
    -DCMAKE_BUILD_TYPE=Release -DQONDEL_TESTS=OFF -DQONDEL_WERROR=ON \
    -DCMAKE_INSTALL_PREFIX=/usr "$@" >/dev/null
  cmake --build "$dir" -j2 >/dev/null
}

# Every file and folder under DIR: owner-writable only, times at SDE.
settle() {
  chmod -R u=rwX,go=rX "$1"
  find "$1" -exec touch -h -d "@$sde" {} +
}

# tgz OUT PARENT NAME: NAME (under PARENT) as a tarball in a fixed order
# with fixed owners and times.
tgz() {
  settle "$2/$3"
  tar -C "$2" --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$sde" --format=gnu -cf - "$3" | gzip -9n >"$1"
}

# zipdir OUT DIR: the contents of DIR as a zip in a fixed order, with an
# entry for each folder, without extra fields, times at SDE (in UTC).
zipdir() {
  settle "$2"
  (cd "$2" && find . -mindepth 1 | sed 's|^\./||' | sort |
    zip -X -9 -q "$1" -@)
}

# crlf IN OUT: the text with CR LF line ends.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }

# ascii_text IN OUT: UTF-8 text in ASCII (an ellipsis as three dots, a
# dash as two hyphens, a letter without its accent: Ö as O), CR LF line
# ends; fails on a character that has no ASCII form here.
ascii_text() {
  python3 - "$1" "$stage/ascii.txt" <<'EOF' || exit 1
import sys, unicodedata
marks = {"\u2026": "...", "\u2014": "--", "\u2013": "-", "\u00d7": "x", "\u2192": "->",
         "\u2018": "'", "\u2019": "'", "\u201c": '"', "\u201d": '"'}
text = open(sys.argv[1], encoding="utf-8").read()
text = "".join(marks.get(c, c) for c in text)
text = "".join(c for c in unicodedata.normalize("NFKD", text)
               if not unicodedata.combining(c))
bad = sorted({c for c in text if not (" " <= c <= "~" or c in "\t\n")})
if bad:
    sys.exit(f"{sys.argv[1]}: characters with no ASCII form here: {bad}")
open(sys.argv[2], "w", encoding="ascii", newline="").write(text)
EOF
  crlf "$stage/ascii.txt" "$2"
  rm -f "$stage/ascii.txt"
}

# user_readme IN OUT: a README for users of one system, with this version.
user_readme() {
  sed "s/@VERSION@/$version/g" "$1" >"$stage/readme.txt"
  ascii_text "$stage/readme.txt" "$2"
  rm -f "$stage/readme.txt"
}

# man_text PAGE OUT [SYSTEM]: the manual page as plain ASCII text, no
# overstriking, escape sequences or hyphenation, lines within 80 columns,
# CR LF line ends; with SYSTEM (windows or dos), its examples in that
# system's command syntax.
man_text() {
  local text=$stage/man.txt page=$1
  if [ -n "${3:-}" ]; then
    page=$stage/man.1
    python3 scripts/man_cmd_syntax.py "$3" <"$1" >"$page"
  fi
  groff -man -rHY=0 -Tascii -P-cbou "$page" >"$text"
  if LC_ALL=C grep -q '[^ -~]' "$text"; then
    echo "$1: the plain-text manual holds bytes other than printable ASCII" >&2
    exit 1
  fi
  if [ "$(awk '{ if (length > m) m = length } END { print m + 0 }' "$text")" -gt 80 ]; then
    echo "$1: the plain-text manual is wider than 80 columns" >&2
    exit 1
  fi
  crlf "$text" "$2"
  rm -f "$text" "$stage/man.1"
}

# dos_name PAGE: the 8.3 name of a manual page's text on DOS: qondel.1 is
# QONDEL, qondel-check.1 is QCHECK.
dos_name() {
  local base
  base=$(basename "$1" .1)
  case $base in
    qondel) base=QONDEL ;;
    qondel-*) base=Q${base#qondel-} ;;
  esac
  base=$(echo "${base^^}" | tr -cd 'A-Z0-9_')
  echo "${base:0:8}"
}

# no_build_path FILE...: fails when a binary names this tree or a build
# folder's absolute path.
no_build_path() {
  local f
  for f in "$@"; do
    if grep -q -F -e "$src" "$f"; then
      echo "$f holds the build path $src" >&2
      exit 1
    fi
  done
}

# --- the builds -----------------------------------------------------------

# The Debian package: Debian's hardening flags, dynamically linked.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
build build-release-deb \
  "$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) $map" \
  "$(dpkg-buildflags --get LDFLAGS)"
# Linux tarball: one static binary for any x86-64 Linux.
build build-release-static "$map" "-static"
# Windows: no link time stamp in the PE header.
build build-release-win "$map" "-Wl,--no-insert-timestamp" \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
build build-release-dos "$map" "" \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-dos.cmake

pages=(build-release-static/man/*.1)
examples=(examples/*.tpl)

# --- Debian package -------------------------------------------------------
echo "== $deb"
root=$stage/deb
DESTDIR=$PWD/$root cmake --install build-release-deb --strip >/dev/null
# The compiler's version note is of no use in an installed binary.
strip --remove-section=.comment "$root"/usr/bin/*
for page in "$root"/usr/share/man/man1/*.1; do gzip -9n "$page"; done
docs=$root/usr/share/doc/qondel
mkdir -p "$docs/examples"
cp "${examples[@]}" "$docs/examples/"
python3 scripts/deb_changelog.py CHANGELOG.md qondel "$MAINTAINER" |
  gzip -9n >"$docs/changelog.gz"
{
  cat <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: qondel
Upstream-Contact: $MAINTAINER

Files: *
Copyright: 2026 the qondel authors
License: Expat

License: Expat
EOF
  # The license text, each blank line a lone '.'.
  sed -n '3,$p' LICENSE | sed 's/^$/./; s/^/ /'
} >"$docs/copyright"
no_build_path "$root"/usr/bin/*

mkdir -p "$root/DEBIAN"
depends=$(cd "$root" && mkdir debian &&
  printf 'Source: qondel\n\nPackage: qondel\nArchitecture: amd64\n' >debian/control &&
  dpkg-shlibdeps -O usr/bin/* 2> >(grep -v 'should already be installed' >&2) |
  sed -n 's/^shlibs:Depends=//p'; rm -rf debian)
# Installed-Size in KiB, counted from the files' sizes, not the disk's blocks.
size=$(find "$root/usr" -type f -printf '%s\n' |
  awk '{ k += int(($1 + 1023) / 1024) } END { print k }')
cat >"$root/DEBIAN/control" <<EOF
Package: qondel
Version: $version
Architecture: amd64
Maintainer: $MAINTAINER
Installed-Size: $size
Depends: $depends
Section: devel
Priority: optional
Description: make a makefile from a template with conditional directives
 qondel reads a makefile template on standard input, resolves its !if,
 !el and !endif directives against the names given on the command line
 and the environment (with wildcard patterns), and writes the surviving
 lines to standard output with CR LF line ends. Unknown directives such as
 !include pass through unchanged.
 .
 qondel-check reads a template as qondel does and warns where its author
 probably meant something else.
 .
 qondel-reduce retires builds from a template: it removes the branches
 that no build still made chooses, such that every other build's makefile
 stays the same.
 .
 qondel-merge makes one template from the makefiles a project has, each
 paired with its build, and proves that qondel makes each of them again.
EOF
(cd "$root" && find usr -type f | sort | xargs md5sum >DEBIAN/md5sums)
settle "$root"
dpkg-deb --root-owner-group -Zxz --build "$root" "$out/$deb" >/dev/null

# --- Linux tarball --------------------------------------------------------
echo "== $linux"
name=qondel-$version-linux-x86_64
root=$stage/$name
DESTDIR=$PWD/$root cmake --install build-release-static --prefix / --strip >/dev/null
mkdir -p "$root/share/doc/qondel/examples"
cp README.md LICENSE CHANGELOG.md "$root/share/doc/qondel/"
cp "${examples[@]}" "$root/share/doc/qondel/examples/"
no_build_path "$root"/bin/*
tgz "$out/$linux" "$stage" "$name"

# --- Windows zip ----------------------------------------------------------
echo "== $win"
name=qondel-$version-win64
root=$stage/win/$name
mkdir -p "$root"
for exe in build-release-win/qondel.exe build-release-win/qondel-check.exe \
           build-release-win/qondel-reduce.exe build-release-win/qondel-merge.exe; do
  [ -e "$exe" ] || continue
  x86_64-w64-mingw32-strip -o "$root/$(basename "$exe")" "$exe"
done
user_readme packaging/windows/README.TXT "$root/README.TXT"
crlf LICENSE "$root/LICENSE.TXT"
ascii_text CHANGELOG.md "$root/CHANGES.TXT"
# The manual of each program the zip holds, its examples in cmd.exe's
# syntax.
for page in "${pages[@]}"; do
  base=$(basename "$page" .1)
  [ -e "$root/$base.exe" ] || continue
  man_text "$page" "$root/${base^^}.TXT" windows
done
for example in "${examples[@]}"; do
  crlf "$example" "$root/$(basename "$example")"
done
no_build_path "$root"/*.exe
zipdir "$out/$win" "$stage/win"

# --- source ---------------------------------------------------------------
# The files of the source tarball, unpacked into $stage/src: from git, the
# tarball is made and unpacked; from the unpacked tarball, its MANIFEST
# names them.
mkdir -p "$stage/src"
if [ -n "$from_git" ]; then
  echo "== $source"
  mkdir -p "$stage/add"
  echo "$sde" >"$stage/add/SOURCE_DATE_EPOCH"
  { git -c core.quotePath=false ls-tree -r --name-only HEAD
    printf '%s\n' MANIFEST SOURCE_DATE_EPOCH
  } | sort >"$stage/add/MANIFEST"
  git -c tar.umask=022 archive --format=tar --prefix="qondel-$version/" \
    --add-file="$stage/add/MANIFEST" --add-file="$stage/add/SOURCE_DATE_EPOCH" \
    HEAD | gzip -9n >"$out/$source"
  tar -xzf "$out/$source" -C "$stage/src" --strip-components=1
else
  echo "== the unpacked source tarball's files (the source tarball is made only from git)"
  tr -d '\r' <MANIFEST | tar -cf - --verbatim-files-from -T - | tar -xf - -C "$stage/src"
fi

# --- DOS zip --------------------------------------------------------------
echo "== $dos"
root=$stage/dos
mkdir -p "$root/APPINFO" "$root/BIN" "$root/DOC/QONDEL" "$root/SOURCE/QONDEL"
cp build-release-dos/QONDEL.COM "$root/BIN/"
[ ! -e build-release-dos/QCHECK.COM ] || cp build-release-dos/QCHECK.COM "$root/BIN/"
# The manual of each program the package holds (DOS has no qondel-check),
# its examples in the DOS command syntax and its SEE ALSO naming only the
# manuals the package holds (a SEE ALSO left empty goes too).
for page in "${pages[@]}"; do
  [ -e "$root/BIN/$(dos_name "$page").COM" ] || continue
  cp "$page" "$stage/held.1"
  for other in "${pages[@]}"; do
    [ -e "$root/BIN/$(dos_name "$other").COM" ] && continue
    name=$(basename "$other" .1)
    sed -i "/^\.BR ${name//-/\\\\-} /d" "$stage/held.1"
  done
  awk '{ line[NR] = $0 }
       END { for (i = 1; i <= NR; i++)
               if (!(line[i] == ".SH SEE ALSO" && (i == NR || line[i + 1] ~ /^\.SH/)))
                 print line[i] }' "$stage/held.1" >"$stage/held.man"
  man_text "$stage/held.man" "$root/DOC/QONDEL/$(dos_name "$page").TXT" dos
  rm -f "$stage/held.1" "$stage/held.man"
done
no_build_path "$root"/BIN/*
user_readme packaging/dos/README.TXT "$root/DOC/QONDEL/README.TXT"
crlf LICENSE "$root/DOC/QONDEL/LICENSE.TXT"
crlf "${examples[0]}" "$root/DOC/QONDEL/EXAMPLE.TPL"
# The sources, as DOS package collections carry them: the source tarball's
# files in one zip, text with DOS line ends.  The golden cases and fuzz
# corpora are data whose bytes the tests compare; a file that holds a CR
# or a NUL is kept as it is too.
(cd "$stage/src" && find . -type f | sed 's|^\./||' | sort) |
  while IFS= read -r f; do
    case $f in
      fuzz/corpus/* | tests/cases/* | tests/check-cases/* | tests/*/cases/*) continue ;;
    esac
    if ! LC_ALL=C grep -q -a -P '[\x00\r]' "$stage/src/$f"; then
      crlf "$stage/src/$f" "$stage/crlf"
      cat "$stage/crlf" >"$stage/src/$f"
    fi
  done
rm -f "$stage/crlf"
zipdir "$PWD/$root/SOURCE/QONDEL/SOURCES.ZIP" "$stage/src"
lsm_date=$(date -u -d "@$sde" +%Y-%m-%d)
crlf /dev/stdin "$root/APPINFO/QONDEL.LSM" <<EOF
Begin3
Title:          qondel
Version:        $version
Entered-date:   $lsm_date
Description:    Makes a makefile from a template with !if, !el and !endif
                directives, resolved against command-line names and
                environment variables. Unknown directives pass through.
Keywords:       make, makefile, template, preprocessor, conditional, filter
Author:         $MAINTAINER
Maintained-by:  $MAINTAINER
Platforms:      DOS (386 or later); also Linux and Windows
Copying-policy: MIT
Primary-site:   none yet (the project has no download site)
End
EOF
# DOS names: 8.3, upper case.
bad=$(cd "$root" && find . -mindepth 1 | sed 's|^\./||' | tr '/' '\n' |
  grep -v -E '^[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$' || true)
if [ -n "$bad" ]; then
  echo "not DOS 8.3 upper-case names: $bad" >&2
  exit 1
fi
zipdir "$out/$dos" "$root"

# --- VS Code extension ----------------------------------------------------
echo "== $vsix"
[ "$(bash scripts/vsix.sh "$out")" = "$out/$vsix" ] ||
  { echo "scripts/vsix.sh did not write $vsix" >&2; exit 1; }

(cd "$out" && sha256sum "${packages[@]}" >SHA256SUMS)
rm -rf "$stage"
echo "== $out"
[ -n "$from_git" ] ||
  echo "(no source tarball: it is made only from a git checkout)"
(cd "$out" && ls -l "${packages[@]}" SHA256SUMS && cat SHA256SUMS)

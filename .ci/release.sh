#!/usr/bin/env bash
# Builds the release twice, from two fresh clones of this commit at
# different times, and requires byte-identical packages; builds it a third
# time from the unpacked source tarball and requires the same packages but
# the source tarball; then installs and runs each package as its users would:
#   - the .deb with dpkg -i: /usr/bin/qondel on the golden cases, its manual
#     page found by man, lintian, and dpkg -r removing every file;
#   - the Linux tarball: a static binary, run on the golden cases;
#   - the Windows zip: qondel.exe on the golden cases under wine, its texts
#     ASCII with CR LF, the manuals' examples in cmd.exe syntax, the
#     programs' version resource;
#   - the DOS zip: BIN\QONDEL.COM on the golden cases in DOSBox, folder
#     entries, the LSM's fields, SOURCE\QONDEL\SOURCES.ZIP against the
#     source tarball;
#   - the VS Code extension (.vsix): a sound zip, vsce's manifest first,
#     holding the grammar, the language configuration and the client with
#     its library.
# Usage: .ci/release.sh [WORK_DIR]   (default: a new folder under /tmp)
# Needs root for dpkg -i and dpkg -r.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/need.sh git python3 file unzip man=man-db lintian wine \
  /usr/lib/wine/wine64=wine64 dosbox

work=${1:-$(mktemp -d /tmp/qondel-release-XXXXXX)}
mkdir -p "$work"
rev=$(git rev-parse HEAD)
version=$(sed -n 's/^project(qondel VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)

fail() { echo "release: $*" >&2; exit 1; }

echo "== two release builds of $rev"
for run in 1 2; do
  rm -rf "$work/clone$run"
  git clone -q --no-checkout . "$work/clone$run"
  git -C "$work/clone$run" checkout -q --detach "$rev"
  start=$SECONDS
  (cd "$work/clone$run" && bash scripts/release.sh "$work/dist$run") \
    >"$work/release$run.log" 2>&1 || { cat "$work/release$run.log"; fail "release run $run failed"; }
  echo "run $run: $((SECONDS - start)) s"
  # A second later at least, so that nothing may hang on the clock.
  [ "$run" = 2 ] || sleep 2
done
cat "$work/dist1/SHA256SUMS"
if ! cmp "$work/dist1/SHA256SUMS" "$work/dist2/SHA256SUMS"; then
  diff "$work/dist1/SHA256SUMS" "$work/dist2/SHA256SUMS" || true
  fail "the two builds differ"
fi
(cd "$work/dist1" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match the files"
dist=$work/dist1

deb=$dist/qondel_${version}_amd64.deb
linux=$dist/qondel-$version-linux-x86_64.tar.gz
win=$dist/qondel-$version-win64.zip
dos=$dist/qondel-$version-dos.zip
source=$dist/qondel-$version.tar.gz
vsix=$dist/qondel-templates-$version.vsix
[ -f "$vsix" ] || fail "the release has no qondel-templates-$version.vsix"
grep -q " qondel-templates-$version.vsix\$" "$dist/SHA256SUMS" ||
  fail "SHA256SUMS does not list the .vsix"

echo "== a release build from the unpacked source tarball"
# Unpacked as a user with a private umask would, at another path, in
# another time zone and locale.
rm -rf "$work/fromsrc" "$work/dist3" && mkdir "$work/fromsrc"
(umask 077 && tar -xzf "$source" -C "$work/fromsrc")
start=$SECONDS
(cd "$work/fromsrc/qondel-$version" && umask 077 && TZ=Pacific/Auckland LANG=C.UTF-8 \
  bash scripts/release.sh "$work/dist3") >"$work/release3.log" 2>&1 ||
  { cat "$work/release3.log"; fail "the release build from the source tarball failed"; }
echo "run 3: $((SECONDS - start)) s"
[ ! -e "$work/dist3/qondel-$version.tar.gz" ] ||
  fail "a release from the source tarball made a source tarball"
grep -v " qondel-$version.tar.gz\$" "$work/dist1/SHA256SUMS" >"$work/binary-sums"
if ! cmp "$work/binary-sums" "$work/dist3/SHA256SUMS"; then
  diff "$work/binary-sums" "$work/dist3/SHA256SUMS" || true
  fail "the build from the source tarball differs from the build from git"
fi
echo "the packages built from the source tarball are the same"

# golden BINARY: every shared case through the Linux runner.
golden() {
  local failed=0 case
  for case in tests/cases/*/; do
    python3 tests/run_case.py "$1" "${case%/}" >/dev/null ||
      { python3 tests/run_case.py "$1" "${case%/}" || true; failed=$((failed + 1)); }
  done
  [ "$failed" -eq 0 ] || fail "$1: $failed golden cases failed"
  echo "$1: every golden case passes"
}

# crlf_ascii FILE [WIDTH]: every line ends in CR LF; with WIDTH, the text is
# printable ASCII within WIDTH columns (WIDTH 0: of any width).
crlf_ascii() {
  python3 - "$@" <<'EOF' || fail "$1: not CR LF text${2:+ in printable ASCII within $2 columns}"
import re, sys
data = open(sys.argv[1], "rb").read()
ok = data.endswith(b"\r\n") and b"\n" not in data.replace(b"\r\n", b"") \
    and b"\r" not in data.replace(b"\r\n", b"")
if ok and len(sys.argv) > 2:
    lines = data.split(b"\r\n")
    width = int(sys.argv[2]) or len(data)
    ok = all(re.fullmatch(rb"[ -~]*", l) and len(l) <= width for l in lines)
sys.exit(0 if ok else 1)
EOF
}

echo "== Debian package"
# Informational tags are shown but pass (see the README's Install section).
lint_status=0
lint=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || lint_status=$?
echo "${lint:-lintian: no tags}" | grep -v 'not recommended' || true
[ "$lint_status" -eq 0 ] || fail "lintian reports errors or warnings"
! dpkg -s qondel >/dev/null 2>&1 || fail "qondel is already installed: remove it first"
trap 'dpkg -r qondel >/dev/null 2>&1 || true' EXIT
# Minimal images may keep dpkg from installing manual pages and documents.
dpkg --path-include='/usr/share/man/man1/*' --path-include='/usr/share/doc/qondel/*' \
  -i "$deb" >/dev/null
golden /usr/bin/qondel
page=$(man -w qondel) || fail "man -w qondel finds no page"
echo "man -w qondel: $page"
zcat "$page" | head -1 | grep -qF "\"qondel $version\"" ||
  fail "the installed manual page does not carry version $version"
if [ -e /usr/bin/qondel-check ]; then
  /usr/bin/qondel-check --version | grep -qF "$version" ||
    fail "qondel-check --version does not say $version"
fi
[ -x /usr/bin/qondel-reduce ] || fail "the Debian package has no qondel-reduce"
/usr/bin/qondel-reduce --version | grep -qF "$version" ||
  fail "qondel-reduce --version does not say $version"
man -w qondel-reduce >/dev/null || fail "man -w qondel-reduce finds no page"
mapfile -t installed < <(dpkg -L qondel)
files=()
for f in "${installed[@]}"; do
  [ -d "$f" ] || files+=("$f")
done
dpkg -r qondel >/dev/null
trap - EXIT
for f in "${files[@]}"; do
  if [ -e "$f" ] || [ -L "$f" ]; then fail "dpkg -r left $f"; fi
done
[ ! -e /usr/share/doc/qondel ] || fail "dpkg -r left /usr/share/doc/qondel"
echo "dpkg -r removed all ${#files[@]} files"

echo "== Linux tarball"
rm -rf "$work/linux" && mkdir "$work/linux"
tar -xzf "$linux" -C "$work/linux"
for bin in "$work/linux/qondel-$version-linux-x86_64/bin/"*; do
  file "$bin" | grep -q 'statically linked' || fail "$bin is not statically linked: $(file "$bin")"
  ! ldd "$bin" >/dev/null 2>&1 || fail "ldd finds libraries for $bin"
done
golden "$work/linux/qondel-$version-linux-x86_64/bin/qondel"
[ -x "$work/linux/qondel-$version-linux-x86_64/bin/qondel-reduce" ] ||
  fail "the Linux tarball has no qondel-reduce"

echo "== Windows zip"
rm -rf "$work/win" && mkdir "$work/win"
unzip -q "$win" -d "$work/win"
windir=$work/win/qondel-$version-win64
[ -f "$windir/README.TXT" ] || fail "the Windows zip has no README.TXT"
for text in "$windir"/*.TXT; do
  case ${text##*/} in
    CHANGES.TXT) crlf_ascii "$text" 0 ;;
    *) crlf_ascii "$text" 80 ;;
  esac
done
crlf_ascii "$windir/makefile.tpl"
# no_posix_commands FILE...: no example, in a text or a template's comment,
# sets a variable before a command or asks the shell's $? (neither runs in
# cmd.exe or COMMAND.COM).
no_posix_commands() {
  if grep -n -E '^[ #]*(\$ )?[A-Za-z_][A-Za-z0-9_]*=[^ ]* +qondel|echo \$\?' "$@"; then
    fail "an example above is in POSIX shell syntax"
  fi
}
no_posix_commands "$windir"/*.TXT "$windir"/*.tpl
grep -q -x ' *set [A-Z]*=[^ ]*'$'\r' "$windir"/*.TXT ||
  fail "no Windows text shows setting a variable with set"
[ -f "$windir/QONDEL-REDUCE.TXT" ] || fail "the Windows zip has no QONDEL-REDUCE.TXT"
for exe in qondel.exe qondel-check.exe qondel-reduce.exe; do
  info=$(python3 tests/win/version_info.py "$windir/$exe") ||
    fail "$exe has no version resource"
  for want in "FixedFileVersion=$version.0" "FixedProductVersion=$version.0" \
              "FileVersion=$version" "ProductVersion=$version" \
              "OriginalFilename=$exe"; do
    grep -qxF "$want" <<<"$info" || { echo "$info"; fail "$exe: the version resource lacks $want"; }
  done
  echo "$exe: version resource $version"
done
python3 tests/win/run_cases.py "$windir/qondel.exe"

echo "== DOS zip"
rm -rf "$work/dos" && mkdir "$work/dos"
unzip -q "$dos" -d "$work/dos"
for f in APPINFO/QONDEL.LSM BIN/QONDEL.COM DOC/QONDEL/QONDEL.TXT \
         DOC/QONDEL/README.TXT DOC/QONDEL/LICENSE.TXT DOC/QONDEL/EXAMPLE.TPL \
         SOURCE/QONDEL/SOURCES.ZIP; do
  [ -f "$work/dos/$f" ] || fail "the DOS zip has no $f"
done
for text in "$work/dos/APPINFO/QONDEL.LSM" "$work/dos/DOC/QONDEL/"*.TXT; do
  crlf_ascii "$text" 80
done
no_posix_commands "$work/dos/DOC/QONDEL/"*.TXT "$work/dos/DOC/QONDEL/EXAMPLE.TPL"
# DOS has no qondel-check: its manual sends nobody to one.
if [ ! -e "$work/dos/BIN/QCHECK.COM" ] &&
   grep -n 'qondel-check(1)' "$work/dos/DOC/QONDEL/"*.TXT; then
  fail "a DOS manual names qondel-check(1), which the package lacks"
fi
if grep -n 'qondel-reduce(1)' "$work/dos/DOC/QONDEL/"*.TXT; then
  fail "a DOS manual names qondel-reduce(1), which the package lacks"
fi
for field in Title Version Entered-date Description Author Maintained-by \
             Primary-site Platforms Copying-policy; do
  grep -q "^$field: *[^ ]" "$work/dos/APPINFO/QONDEL.LSM" ||
    fail "the LSM has no $field"
done
# Every folder of the DOS zip and of its SOURCES.ZIP has an entry of its
# own; SOURCES.ZIP holds every file of the source tarball, the same bytes
# or, for text, the same lines with CR LF.
python3 - "$dos" "$work/dos/SOURCE/QONDEL/SOURCES.ZIP" "$source" <<'EOF' ||
import sys, tarfile, zipfile
for path in sys.argv[1:3]:
    names = set(zipfile.ZipFile(path).namelist())
    for name in names:
        parts = name.rstrip("/").split("/")
        for i in range(1, len(parts)):
            if "/".join(parts[:i]) + "/" not in names:
                sys.exit(f"{path}: no folder entry for {'/'.join(parts[:i])}/")
sources = zipfile.ZipFile(sys.argv[2])
zipped = {n: sources.read(n) for n in sources.namelist() if not n.endswith("/")}
tar = tarfile.open(sys.argv[3])
files = 0
for member in tar.getmembers():
    # DOS has no symbolic links: the zip holds a copy of the file a link
    # names, which extractfile reads through the link.
    if not (member.isfile() or member.issym()):
        continue
    name = member.name.split("/", 1)[1]
    data = tar.extractfile(member).read()
    if name not in zipped:
        sys.exit(f"SOURCES.ZIP has no {name}")
    if zipped.pop(name) not in (data, data.replace(b"\n", b"\r\n")):
        sys.exit(f"SOURCES.ZIP: {name} differs from the source tarball's")
    files += 1
if zipped:
    sys.exit(f"SOURCES.ZIP holds files the source tarball has not: {sorted(zipped)[:5]}")
print(f"SOURCES.ZIP: the source tarball's {files} files; folder entries in both zips")
EOF
  fail "the DOS zip's folders or sources are wrong"
for f in CMakeLists.txt cond/filter.cc; do
  unzip -p "$work/dos/SOURCE/QONDEL/SOURCES.ZIP" "$f" >"$work/dos/text"
  crlf_ascii "$work/dos/text"
done
crlf_ascii "$work/dos/DOC/QONDEL/EXAMPLE.TPL"   # a makefile: tabs stay
python3 tests/dos/run_cases.py "$work/dos/BIN/QONDEL.COM" tests/cases

echo "== VS Code extension"
unzip -tq "$vsix" >/dev/null || fail "$vsix is not a sound zip"
# VS Code reads the package's manifest first, as vsce writes it; the
# extension's own files follow under extension/.
unzip -Z1 "$vsix" >"$work/vsix-files"
head -2 "$work/vsix-files" | tr '\n' ' ' | grep -qxF '[Content_Types].xml extension.vsixmanifest ' ||
  fail "the .vsix does not start with [Content_Types].xml and extension.vsixmanifest"
for f in extension/package.json extension/extension.js \
         extension/syntaxes/qondel.tmLanguage.json \
         extension/language-configuration.json \
         extension/node_modules/vscode-languageclient/package.json; do
  grep -qxF "$f" "$work/vsix-files" || fail "the .vsix has no $f"
done
! grep -q '^extension/test/' "$work/vsix-files" || fail "the .vsix holds the grammar's test fixtures"
unzip -p "$vsix" extension/package.json |
  python3 -c 'import json, sys; m = json.load(sys.stdin); sys.exit(m["version"] != sys.argv[1] or m["main"] != "./extension.js")' "$version" ||
  fail "the .vsix's package.json is not version $version with its client as main"
echo "$(basename "$vsix"): $(wc -l <"$work/vsix-files") files, the grammar and the client"

# qondel-merge, in the packages qondel-reduce is in: the Debian package,
# the Linux tarball and the Windows zip (with its manual and version
# resource); DOS has none, and no DOS manual sends anyone to it.
echo "== qondel-merge in the packages"
# The listing is read whole first: grep -q stops at its match, and the
# listing's writer would die of the broken pipe.
deb_files=$(dpkg-deb -c "$deb")
grep -q ' \./usr/bin/qondel-merge$' <<<"$deb_files" ||
  fail "the Debian package has no qondel-merge"
grep -q ' \./usr/share/man/man1/qondel-merge\.1\.gz$' <<<"$deb_files" ||
  fail "the Debian package has no qondel-merge manual page"
merge_bin=$work/linux/qondel-$version-linux-x86_64/bin/qondel-merge
[ -x "$merge_bin" ] || fail "the Linux tarball has no qondel-merge"
"$merge_bin" --version | grep -qF "$version" ||
  fail "qondel-merge --version does not say $version"
[ -f "$windir/qondel-merge.exe" ] || fail "the Windows zip has no qondel-merge.exe"
[ -f "$windir/QONDEL-MERGE.TXT" ] || fail "the Windows zip has no QONDEL-MERGE.TXT"
info=$(python3 tests/win/version_info.py "$windir/qondel-merge.exe") ||
  fail "qondel-merge.exe has no version resource"
grep -qxF "OriginalFilename=qondel-merge.exe" <<<"$info" ||
  fail "qondel-merge.exe: the version resource lacks its name"
if grep -n 'qondel-merge(1)' "$work/dos/DOC/QONDEL/"*.TXT; then
  fail "a DOS manual names qondel-merge(1), which the package lacks"
fi

[ -n "${1:-}" ] || rm -rf "$work"
echo "release: reproducible, and every package installs and passes"


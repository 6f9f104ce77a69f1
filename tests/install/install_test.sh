#!/usr/bin/env bash
# Installs the build into a staging prefix and checks what a desktop user gets:
# programs, menu entry, icon, software-centre file, manual page, completion, the
# configuration folder rule of an installed copy, and the Debian package.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

stage="$work/stage"
cmake --install "$build" --prefix "$stage" >/dev/null
prefix="$stage"

for f in bin/corvane-cli share/applications/corvane.desktop share/metainfo/org.example.corvane.metainfo.xml \
    share/icons/hicolor/scalable/apps/corvane.svg share/icons/hicolor/48x48/apps/corvane.png \
    share/icons/hicolor/256x256/apps/corvane.png share/man/man1/corvane-cli.1.gz \
    share/doc/corvane/copyright share/doc/corvane/changelog.Debian.gz share/lintian/overrides/corvane \
    share/bash-completion/completions/corvane-cli share/corvane/samplesites/netease/routes.tsv; do
    [ -s "$prefix/$f" ] || fail "$f is not installed"
done
if [ -x "$build/src/corvane" ]; then
    [ -x "$prefix/bin/corvane" ] || fail "bin/corvane is not installed"
    [ -s "$prefix/share/man/man1/corvane.1.gz" ] || fail "corvane has no manual page"
fi
[ -e "$prefix/share/corvane/samplesites/_test" ] && fail "the test-only sample set is installed"

desktop-file-validate "$prefix/share/applications/corvane.desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net "$prefix/share/metainfo/org.example.corvane.metainfo.xml" >/dev/null ||
    fail "metainfo does not validate"
grep -q '^Categories=Network;FileTransfer;$' "$prefix/share/applications/corvane.desktop" || fail "categories"
grep -q '^Name\[zh_CN\]=' "$prefix/share/applications/corvane.desktop" || fail "no Chinese name"
version="$("$prefix/bin/corvane-cli" --version)"
grep -q "release version=\"$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")\"" \
    "$prefix/share/metainfo/org.example.corvane.metainfo.xml" || fail "metainfo release is not the project version"
manual="$(zcat "$prefix/share/man/man1/corvane-cli.1.gz")"
grep -qF 'max\-kb' <<<"$manual" || fail "manual page lacks the options"
number="$(head -1 <<<"$version")"
grep -q "${number#corvane-cli }" <<<"$manual" || fail "manual page lacks the version"
for section in "EXIT STATUS" FILES ENVIRONMENT EXAMPLES; do
    grep -q "^\.SH \"\?$section" <<<"$manual" || fail "manual page lacks its $section section"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$prefix/share/doc/corvane/copyright" || fail "the copyright file is not machine-readable"
grep -q '^License: GPL-3.0-or-later' "$prefix/share/doc/corvane/copyright" || fail "the copyright file names no licence"

# The installed copy serves --demo from its own data, from any folder, and keeps its
# settings in the user's configuration folder.
home="$work/home"
run="$work/run"
mkdir -p "$home" "$run"
(cd "$run" && env -u XDG_CONFIG_HOME HOME="$home" CORVANE_SAMPLE_DATA_DIR= "$prefix/bin/corvane-cli" --demo list \
    >"$work/list.out" 2>"$work/list.err") || { cat "$work/list.err" >&2; fail "installed --demo list failed"; }
grep -q '1' "$work/list.out" || fail "installed --demo list printed no album"
(cd "$run" && env -u XDG_CONFIG_HOME HOME="$home" "$prefix/bin/corvane-cli" --site netease --threads 7 settings \
    >/dev/null 2>&1) || fail "installed settings failed"
[ -s "$home/.config/corvane/soft.dat" ] || fail "an installed copy did not keep soft.dat in ~/.config/corvane"
[ -e "$run/soft.dat" ] && fail "an installed copy wrote soft.dat into the working directory"

# A portable set-up (soft.dat in the working directory) keeps working there.
portable="$work/portable"
mkdir -p "$portable"
cp "$home/.config/corvane/soft.dat" "$portable/soft.dat"
before="$(md5sum <"$home/.config/corvane/soft.dat")"
(cd "$portable" && env -u XDG_CONFIG_HOME HOME="$home" "$prefix/bin/corvane-cli" --site netease --threads 3 settings \
    >/dev/null 2>&1) || fail "portable settings failed"
[ "$(md5sum <"$home/.config/corvane/soft.dat")" = "$before" ] || fail "the portable run changed the user's soft.dat"
cmp -s "$portable/soft.dat" "$home/.config/corvane/soft.dat" && fail "the portable soft.dat was not changed"

# The Debian package holds the same files.
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null) || fail "the package does not build"
deb="$(ls "$work"/package/corvane_*.deb)"
listing="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/corvane-cli ./usr/share/applications/corvane.desktop \
    ./usr/share/icons/hicolor/scalable/apps/corvane.svg ./usr/share/man/man1/corvane-cli.1.gz \
    ./usr/share/bash-completion/completions/corvane-cli ./usr/share/doc/corvane/copyright \
    ./usr/share/doc/corvane/changelog.Debian.gz; do
    grep -q " $f\$" <<<"$listing" || fail "the package lacks $f"
done
depends="$(dpkg-deb -f "$deb" Depends)"
grep -q 'libcurl' <<<"$depends" || fail "package dependencies were not found: $depends"
# The browser cookie import: SQLite, OpenSSL's libcrypto and QtDBus, found by dpkg-shlibdeps.
for lib in libsqlite3 libssl libqt6dbus; do
    grep -q "$lib" <<<"$depends" || fail "$lib is not among the package dependencies: $depends"
done
grep -q 'libqt6core6' <<<"$depends" || fail "package dependencies lack Qt: $depends"
# Without a Chinese font every text of the window is boxes; without Qt's translations its
# standard buttons are English.
recommends="$(dpkg-deb -f "$deb" Recommends)"
grep -q 'fonts-noto-cjk | fonts-wqy-microhei' <<<"$recommends" || fail "no Chinese font recommended: $recommends"
grep -q 'qt6-translations-l10n' <<<"$recommends" || fail "Qt's translations not recommended: $recommends"
grep -q 'bash-completion' <<<"$recommends" || fail "bash-completion not recommended: $recommends"
# Stripped programs, their debug symbols in the -dbgsym package beside.
unpacked="$work/unpacked"
dpkg-deb -x "$deb" "$unpacked"
file -b "$unpacked/usr/bin/corvane-cli" | grep -q ', stripped' || fail "corvane-cli is not stripped"
ls "$work"/package/corvane-dbgsym_*.ddeb >/dev/null 2>&1 || fail "no package of debug symbols"
if command -v lintian >/dev/null; then
    lintian --allow-root "$deb" >"$work/lintian.out" 2>&1 || true
    if grep -q '^E: ' "$work/lintian.out"; then cat "$work/lintian.out" >&2; fail "lintian reports errors"; fi
fi
echo "install test: all checks passed"

#!/usr/bin/env bash
# Builds the Debian package build-pkg/brimvale_<version>_<arch>.deb, checks
# it with lintian (no error, no warning), unpacks it with dpkg -x into a
# scratch tree and plays a local game end to end with the unpacked programs
# and door directory (the end-to-end test PackageGame, run against them).
# The version is the first entry of packaging/changelog.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
out="$PWD/build-pkg"
version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
arch=$(dpkg --print-architecture)
deb="$out/brimvale_${version}_${arch}.deb"
stage="$out/stage"
rm -rf "$stage" "$out"/*.deb
mkdir -p "$out"

# Debian's compiler and linker flags, hardening included; the build type
# "None" adds no flags of CMake's own.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$out/build" -DCMAKE_BUILD_TYPE=None -DBRIM_TESTS=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr -DBRIM_INSTALL_BINDIR=games \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$out/build" -j"$(nproc)" >/dev/null
DESTDIR="$stage" cmake --install "$out/build" >/dev/null

# Debian's layout: stripped programs, compressed manual pages, the
# documentation and examples under /usr/share/doc/brimvale.
for p in "$stage"/usr/games/*; do
  strip --remove-section=.comment --remove-section=.note "$p"
done
gzip -9n "$stage"/usr/share/man/man6/*.6
doc="$stage/usr/share/doc/brimvale"
mkdir -p "$doc/examples"
cp packaging/copyright "$doc/"
# The README with the screenshots it shows; the scripts it names belong to the
# source tree, which it says at its top.
sed '1a\
\
> This is the README of the source tree. In this package the programs are in\
> `/usr/games`, the door directory to copy is `/usr/share/brimvale/door` and the\
> examples are in `/usr/share/doc/brimvale/examples`; the `scripts/` it names\
> (building, testing, the demo) come with the source, not with the package.' README.md >"$doc/README.md"
mkdir -p "$doc/docs/images"
cp docs/images/*.png "$doc/docs/images/"
gzip -9nc packaging/changelog >"$doc/changelog.gz"
cp packaging/examples/* "$doc/examples/"
mkdir -p "$stage/usr/share/lintian/overrides"
cp packaging/lintian-overrides "$stage/usr/share/lintian/overrides/brimvale"
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage"/usr/games/*

# The control file: dependencies from the programs' shared libraries.
mkdir -p "$stage/DEBIAN" "$out/shlibs/debian"
printf 'Source: brimvale\n\nPackage: brimvale\nArchitecture: any\n' >"$out/shlibs/debian/control"
depends=$(cd "$out/shlibs" && dpkg-shlibdeps -O "$stage"/usr/games/* | sed -n 's/^shlibs:Depends=//p')
# The sysop's terminal loads ncurses when it opens, so no program names it.
depends="$depends, libncursesw6"
size=$(du -sk "$stage/usr" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" \
    -e "s/@DEPENDS@/$depends/" packaging/control >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n 's/^ *\(Depends\|Installed-Size\|Version\|Architecture\):/  &/p'

echo "lintian $(lintian --version | awk '{print $2}'):"
lintian --fail-on error,warning --info --display-info "$deb"
echo "lintian: no error, no warning"

# The package as a sysop gets it: unpacked, its own programs and door
# directory play a game. The test program comes from the test build.
root="$out/unpacked"
rm -rf "$root"
dpkg -x "$deb" "$root"
cmake -S . -B build -DBRIM_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)" --target test_e2e >/dev/null
log=$(BRIM_PACKAGE_ROOT="$root" BRIM_PROGRAM_DIR="$root/usr/games" \
      build/bin/test_e2e --gtest_filter='PackageGame.*' 2>&1) || { echo "$log"; exit 1; }
echo "$log" | grep -E '^\[ +(OK|PASSED|SKIPPED) +\]'
# A test that skipped or was not found played nothing.
if ! grep -q '^\[  PASSED  \] 1 test' <<<"$log" || grep -q SKIPPED <<<"$log"; then
  echo "package: the game from the unpacked package did not run"
  exit 1
fi
echo "package: a local game played from the unpacked package"

#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR and tries it as a user would, then
# builds the Debian package and looks inside it:
#   - the installed orvane runs with a clean environment (no build tree, no
#     ORVANE_* variables): --version, the bundled sample with the default
#     options, geotiff-map (the GeoTIFF component through the run-path), and
#     the custom layers land in the XDG data home, nothing beside the program;
#   - the desktop entry, AppStream metainfo, MIME package and D-Bus
#     activation file pass their validators; both man pages render without a
#     warning; the bash completion loads;
#   - cpack -G DEB: the package holds every file, its Depends are computed
#     (and are install-deps.sh's run-time set), it has no maintainer
#     scripts, and both programs reach the component through their run-path
#     ($ORIGIN/../lib/<multiarch>/orvane).
# Usage: scripts/check-install.sh [BUILD_DIR]   (default build-ci)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-ci}

work=$(mktemp -d /tmp/orvane-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "check-install: $*" >&2
  exit 1
}

echo "== cmake --install $build (DESTDIR, prefix /usr)"
DESTDIR=$work/dest cmake --install "$build" --prefix /usr >"$work/install.log"
prefix=$work/dest/usr
id=orvane-studio # the desktop entry, icon and MIME package: the program's name
appstream_id=$(sed -n 's/^ORVANE_APPSTREAM_ID:STRING=//p' "$build/CMakeCache.txt")
component=$(sed -n 's/^ORVANE_COMPONENT_DIR:PATH=//p' "$build/CMakeCache.txt")
for f in bin/orvane bin/orvane-studio "$component/libqvegeotiff.so" \
  "share/applications/$id.desktop" "share/metainfo/$appstream_id.metainfo.xml" "share/mime/packages/$id.xml" \
  "share/icons/hicolor/48x48/apps/$id.png" "share/icons/hicolor/128x128/apps/$id.png" \
  "share/icons/hicolor/scalable/apps/$id.svg" share/dbus-1/services/OrvaneEditor.AutoApplication.service \
  share/dbus-1/interfaces/OrvaneEditor.IAutoApplication.xml share/man/man1/orvane.1.gz \
  share/man/man1/orvane-studio.1.gz share/bash-completion/completions/orvane \
  share/doc/orvane/examples/sample.map share/doc/orvane/examples/sample.jpg; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done

# The installed programs with nothing of the build around them.
home=$work/home
mkdir -p "$home"
clean() { env -i HOME="$home" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 "$@"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(clean "$prefix/bin/orvane" --version)" = "orvane $version" ] || fail "orvane --version"
[ "$(clean "$prefix/bin/orvane-studio" --version)" = "orvane-studio $version" ] || fail "orvane-studio --version"
clean "$prefix/bin/orvane-studio" --help | grep -q '^Usage: orvane-studio' || fail "orvane-studio --help"

echo "== the installed orvane on the bundled sample, default options"
cp "$prefix/share/doc/orvane/examples/sample.map" "$prefix/share/doc/orvane/examples/sample.jpg" "$work/"
(cd "$work" && clean "$prefix/bin/orvane" convert sample.map out/sample.qvm) | tee "$work/convert.txt"
grep -q '^Used levels from 14 to 11; ' "$work/convert.txt" || fail "the sample did not give four levels"
(cd "$work" && clean "$prefix/bin/orvane" import --layer 1 out/sample.qvo) >"$work/import.txt"
grep -qx "Tile cache: $home/.local/share/orvane/Cache" "$work/import.txt" || fail "custom layers not in the data home"
[ ! -e "$prefix/bin/Cache" ] || fail "a tile cache beside the installed program"

echo "== geotiff-map through the installed component"
/usr/bin/python3 - "$work/sheet.tif" <<'PY'
import sys
from PIL import Image, TiffImagePlugin
# 64 x 64 pixels of 500 m in EPSG:3395 (WGS 84 / World Mercator), pixel is area.
tags = TiffImagePlugin.ImageFileDirectory_v2()
tags[33550] = (500.0, 500.0, 0.0)
tags.tagtype[33550] = 12
tags[33922] = (0.0, 0.0, 0.0, 4170000.0, 7480000.0, 0.0)
tags.tagtype[33922] = 12
tags[34735] = (1, 1, 0, 3, 1024, 0, 1, 1, 1025, 0, 1, 1, 3072, 0, 1, 3395)
tags.tagtype[34735] = 3
Image.new("RGB", (64, 64), (200, 220, 180)).save(sys.argv[1], tiffinfo=tags)
PY
clean "$prefix/bin/orvane" geotiff-map "$work/sheet.tif" || fail "geotiff-map"
[ -s "$work/sheet_QV.MAP" ] || fail "geotiff-map wrote no calibration"

echo "== validators"
desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$appstream_id.metainfo.xml" >"$work/appstream.txt" ||
  { cat "$work/appstream.txt"; fail "appstreamcli validate"; }
xmllint --noout "$prefix/share/mime/packages/$id.xml" "$prefix/share/dbus-1/interfaces/OrvaneEditor.IAutoApplication.xml"
grep -qx "Exec=/usr/bin/orvane-studio -automation" "$prefix/share/dbus-1/services/OrvaneEditor.AutoApplication.service" ||
  fail "the activation file does not name the installed program"
for page in orvane orvane-studio; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done
bash -c ". '$prefix/share/bash-completion/completions/orvane' && complete -p orvane" >/dev/null ||
  fail "the bash completion does not load"

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/deb/orvane_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents.txt"
for f in /usr/bin/orvane /usr/bin/orvane-studio "/usr/$component/libqvegeotiff.so" "/usr/share/applications/$id.desktop" \
  "/usr/share/metainfo/$appstream_id.metainfo.xml" "/usr/share/mime/packages/$id.xml" /usr/share/man/man1/orvane.1.gz \
  /usr/share/dbus-1/services/OrvaneEditor.AutoApplication.service /usr/share/bash-completion/completions/orvane; do
  grep -qx "$f" "$work/contents.txt" || fail "the package lacks $f"
done
if grep -Eq '^/usr/(include|lib/cmake)|gtest|_test$|_bench$' "$work/contents.txt"; then
  fail "the package holds build or test files"
fi
depends=$(dpkg-deb -f "$deb" Depends)
# The computed Depends are the run-time set of install-deps.sh, with the C
# and C++ run-time libraries.
named=$(echo "$depends" | tr ',' '\n' | awk '{print $1}' | grep -Ev '^(libc6|libgcc-s1|libstdc\+\+6)$' | sort)
listed=$(scripts/install-deps.sh --list | sed -n 's/^runtime: //p' | tr ' ' '\n' | sort)
[ "$named" = "$listed" ] || fail "Depends ($depends) differ from install-deps.sh's runtime set ($listed)"
[ -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'preinst|postinst|prerm|postrm')" ] ||
  fail "the package carries maintainer scripts"
dpkg-deb -x "$deb" "$work/unpacked"
for program in orvane orvane-studio; do
  runpath=$(readelf -d "$work/unpacked/usr/bin/$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = "\$ORIGIN/../$component" ] || fail "$program has run-path '$runpath'"
done
clean "$work/unpacked/usr/bin/orvane" geotiff-map "$work/sheet.tif" >/dev/null || fail "the packaged geotiff-map"
echo "Depends: $depends"
echo "check-install: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB) installs and packs as it should"

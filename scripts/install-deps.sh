#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the demo and the
# benchmarks use. Non-interactive and idempotent: packages already present
# are left alone, and apt-get runs only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libjpeg62-turbo-dev libpng-dev libgif-dev libtiff-dev libgeotiff-dev libproj-dev proj-data
  libcurl4-openssl-dev libssl-dev
  # MBTiles: the library, and the independent readers the tests cross-check with
  libsqlite3-dev sqlite3 gdal-bin
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  # fuzzing: clang with libFuzzer and the sanitizer runtimes, and the symbolizer
  clang-14 libclang-rt-14-dev llvm-14
  # test fixtures and benchmarks
  python3-pil python3-numpy fonts-dejavu-core libvips-tools time bc shared-mime-info
  # OziExplorer .ozf2/.ozf3/.ozfx3 and other map images (ORVANE_WITH_GDAL)
  libgdal-dev
  # the desktop program, its window tests, the screenshots and the window benchmark (Xvfb)
  qt6-base-dev qt6-base-dev-tools xvfb xauth
  # the window's translations: lrelease for CMake, lupdate, and Qt's own texts in Russian
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  # libdbus itself, for a connection setting QtDBus does not offer
  libdbus-1-dev
  # the automation server's tests and benchmark: a private session bus, gdbus
  dbus-daemon libglib2.0-bin
  # gpsd as a GPS receiver: gpsfake plays receiver logs through a gpsd of its own (tests)
  gpsd gpsd-clients
  # many sheets converted at once, here or on other hosts (scripts/convert-many.sh)
  parallel
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get -o DPkg::Lock::Timeout=300 update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
  --no-install-recommends "${missing[@]}"

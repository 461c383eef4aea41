#!/usr/bin/env bash
# Installs the Debian packages the programs, the build, the tests, the fuzz
# targets, the benchmarks and the scripts use, as named sets:
#
#   runtime  what the installed programs need to run: the packages the .deb
#            depends on besides libc6, libgcc-s1 and libstdc++6 (its Depends
#            are computed by dpkg-shlibdeps; scripts/check-install.sh checks
#            that they are these)
#   build    compilers, CMake and the -dev packages of those libraries
#   test     GoogleTest, the loopback test server, fixtures, the window tests'
#            X server and session bus, and the install checks' validators
#   fuzz     clang with libFuzzer and the sanitizer runtimes
#   bench    the benchmarks' tools and the libvips they compare with
#   scripts  what scripts/convert-many.sh needs
#
#   scripts/install-deps.sh            # every set, as scripts/test.sh needs
#   scripts/install-deps.sh build test # only these sets
#   scripts/install-deps.sh --list     # the sets and their packages
#
# Non-interactive and idempotent: packages already present are left alone,
# and apt-get runs only when something is missing.
set -euo pipefail

runtime=(
  libjpeg62-turbo libpng16-16 libgif7 libtiff6 libgeotiff5 libproj25 proj-data
  libcurl4 libssl3
  libsqlite3-0                                          # MBTiles
  libgdal32                                             # OziExplorer and other images (ORVANE_WITH_GDAL)
  libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6     # orvane-studio
  libdbus-1-3                                           # orvane-studio's bus connection setting
)
build=(
  build-essential cmake ninja-build pkg-config dpkg-dev # dpkg-dev: dpkg-shlibdeps for cpack -G DEB
  zlib1g-dev libjpeg62-turbo-dev libpng-dev libgif-dev libtiff-dev libgeotiff-dev libproj-dev
  libcurl4-openssl-dev libssl-dev
  libsqlite3-dev
  libgdal-dev
  qt6-base-dev qt6-base-dev-tools
  libdbus-1-dev                                         # a connection setting QtDBus does not offer
  qt6-tools-dev qt6-l10n-tools                          # lrelease for the window's translations, lupdate
)
test=(
  libgtest-dev libgmock-dev libcpp-httplib-dev
  python3-pil python3-numpy fonts-dejavu-core shared-mime-info
  sqlite3 gdal-bin                                      # independent readers the MBTiles tests cross-check with
  xvfb xauth                                            # window tests, screenshots (Xvfb)
  dbus-daemon libglib2.0-bin                            # the automation server's private session bus, gdbus
  desktop-file-utils appstream libxml2-utils man-db     # validators of the installed files
  gpsd gpsd-clients                                     # gpsfake plays receiver logs through a gpsd of its own
  qt6-translations-l10n                                 # Qt's own texts in Russian, for the Russian window's tests
)
fuzz=(clang-14 libclang-rt-14-dev llvm-14)
bench=(libbenchmark-dev libvips-tools time bc)
scripts=(parallel)

all_sets=(runtime build test fuzz bench scripts)

if [[ ${1:-} == --list ]]; then
  for set in "${all_sets[@]}"; do
    declare -n list=$set
    echo "$set: ${list[*]}"
  done
  exit 0
fi

sets=("$@")
[[ ${#sets[@]} -eq 0 ]] && sets=("${all_sets[@]}")
packages=()
for set in "${sets[@]}"; do
  case " ${all_sets[*]} " in
    *" $set "*) ;;
    *) echo "install-deps: unknown set \"$set\" (sets: ${all_sets[*]})" >&2; exit 2 ;;
  esac
  declare -n list=$set
  packages+=("${list[@]}")
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present (${sets[*]})"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get -o DPkg::Lock::Timeout=300 update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
  --no-install-recommends "${missing[@]}"

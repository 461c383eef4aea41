# The Debian package: `cpack -G DEB` in a build folder. Its run-time Depends
# are computed from the programs' and the component's libraries
# (dpkg-shlibdeps); no maintainer scripts, as Debian's triggers update the
# desktop, MIME and icon caches.
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Orvane developers <developers@orvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert calibrated raster maps into tile packages for a mobile map viewer")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvane Studio turns calibrated raster maps (OziExplorer maps and GeoTIFFs) into tile
packages (.qvm / .qvo) for a mobile map viewer, shows online tile maps with a disk
cache, compiles regions of them into packages, assembles packages and follows a GPS.
This package holds the desktop program orvane-studio, which is also a D-Bus
automation server, and the command-line tool orvane.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ORVANE_MAKER_SITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libgeotiff finds EPSG codes in PROJ's database; libproj25 depends on it
# already, named here as the component cannot work without it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "proj-data")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme, bash-completion")
include(CPack)

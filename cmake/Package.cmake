# `cpack -G DEB` in the build folder makes hintarium_VERSION_ARCH.deb, installed under /usr.
# The shared libraries' packages come from dpkg-shlibdeps; the rest is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hintarium)
set(CPACK_PACKAGE_VENDOR "The Hintarium developers")
set(CPACK_PACKAGE_CONTACT "Hintarium developers <hintarium@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monthly issue of game cheats, with an updater for cheat databases")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The first packaging of this version; resources/debian/changelog names the same one.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# The desktop entry's category.
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.hintarium.example/")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Hintarium 09.2006 presents one issue of a game-cheat collection: PC cheats,\n"
    "walkthroughs and console cheats, each list with an incremental title search,\n"
    "and merges the issue into the Hintarium databases installed earlier (also\n"
    "under Wine). hintarium-tool inspects, checks, exports and repairs their tables.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Web pages and mail go through xdg-open and xdg-email; the windows keep their layout with the
# Liberation fonts. The Qt libraries come from dpkg-shlibdeps.
set(depends "xdg-utils" "fonts-liberation2")
list(REMOVE_DUPLICATES depends)
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")

include(CPack)

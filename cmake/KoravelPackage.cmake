# The Debian package, built by CPack from the default and the deb install
# components (KoravelInstall.cmake) under /usr:
#   cpack --config build/release/CPackConfig.cmake -B DIR   (scripts/package)
# Dependencies on shared libraries come from the binaries (dpkg-shlibdeps);
# the spelling dictionaries of the automatic mode are named here. Front ends
# add the input method they need through the global property
# KORAVEL_PACKAGE_RECOMMENDS.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME koravel)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Koravel")
set(CPACK_PACKAGE_CONTACT "${KORAVEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# One package holding the default component and the package's own files.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified deb)

set(CPACK_DEBIAN_PACKAGE_NAME koravel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORAVEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${KORAVEL_UPDATE_HOST}/koravel/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hunspell-en-us, hunspell-ru")
get_property(recommends GLOBAL PROPERTY KORAVEL_PACKAGE_RECOMMENDS)
# The accessibility bus, through which the program reads and writes fields.
list(PREPEND recommends at-spi2-core)
list(JOIN recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fixes text typed in the wrong keyboard layout (RU/EN)")
# Paragraphs of plain text; CPack puts the summary first and indents them.
file(READ "${PROJECT_SOURCE_DIR}/packaging/deb/description" CPACK_DEBIAN_PACKAGE_DESCRIPTION)

include(CPack)

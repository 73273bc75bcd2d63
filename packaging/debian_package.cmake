# The Debian package of the installed tree, built by `cpack -G DEB` (tools/package).
# Its library dependencies come from dpkg-shlibdeps, so they name exactly the
# packages whose libraries the programs load.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VENDOR "the Quillet developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUILLET_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CCD camera control and image processing for amateur astronomers")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillet drives a cooled CCD camera (a demonstration camera needs no hardware),\n\
takes focus, single, dark-subtracted, colour and multiple exposures, and\n\
processes and analyses the images: FITS, GIF, JPEG, TIFF and BMP files,\n\
display ranges and colour tables, statistics, arithmetic and geometry.\n\
quillet-cli reads, renders and converts the same files from a shell.")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLET_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian's permissions whatever the builder's umask: folders 0755, control files as dpkg makes them.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

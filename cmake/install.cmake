# Installing Huemark and packaging it for Debian: the program and its manual
# page, nothing else, as the component "huemark".
include(GNUInstallDirs)

install(TARGETS huemark DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT huemark)
install(FILES ${PROJECT_SOURCE_DIR}/huemark.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT huemark)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "huemark")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Huemark developers")
set(CPACK_PACKAGE_CONTACT "Huemark developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sets the screen colors of the DOS text editor Tarn")
set(CPACK_PACKAGE_DESCRIPTION "Huemark is a full-screen, keyboard-driven terminal program that \
sets the screen\ncolors of the DOS text editor Tarn by rewriting the color table inside \
its\nexecutable TARN.EXE, in place.")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")
set(CPACK_COMPONENTS_ALL huemark)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME "huemark")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Huemark developers")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the program links, as dpkg-shlibdeps finds them where it
# is installed (Debian package dpkg-dev); else the ones it is known to need.
find_program(HUEMARK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(HUEMARK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libncursesw6, libtinfo6")
endif()

include(CPack)

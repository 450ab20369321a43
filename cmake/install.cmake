# Installing Huemark and packaging it for Debian.
#
# `make install` installs the component "huemark": the program, its manual
# page and its bash, zsh and fish completions, under the prefix the build is
# configured with. The Debian package is the component "debian": the program
# with the shared C++ runtime, the page written for /usr, the completions, the
# copyright and the Debian changelog. The version is
# project(VERSION); the date of a release is that of the changelog's first
# entry, unless SOURCE_DATE_EPOCH names another.
include(GNUInstallDirs)

set(HUEMARK_MAINTAINER "Huemark developers <huemark@example.org>" CACHE STRING
    "Maintainer of the Debian package: a name and an address")
set(HUEMARK_DEB_SECTION "utils" CACHE STRING "Section of the Debian package")
set(HUEMARK_DEB_PRIORITY "optional" CACHE STRING "Priority of the Debian package")
set(HUEMARK_HOMEPAGE "" CACHE STRING "Homepage of the Debian package; no field when empty")
set(HUEMARK_DEB_REVISION "1" CACHE STRING
    "Debian revision: the package's version is <version>-<revision>")
if(NOT HUEMARK_MAINTAINER MATCHES "^[^<>]*[^ <>] <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "HUEMARK_MAINTAINER must be a name and an address, "
                      "as in \"A Name <name@example.org>\"; it is \"${HUEMARK_MAINTAINER}\"")
endif()
set(HUEMARK_DEB_VERSION "${PROJECT_VERSION}-${HUEMARK_DEB_REVISION}")

# Writes text to a file only when it differs, so nothing rebuilds for nothing.
function(huemark_write_if_changed file text)
  set(old "")
  if(EXISTS ${file})
    file(READ ${file} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${file} "${text}")
  endif()
endfunction()

set(HUEMARK_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${HUEMARK_CHANGELOG} ${PROJECT_SOURCE_DIR}/huemark.1.in)
file(READ ${HUEMARK_CHANGELOG} _huemark_changelog)
string(REPLACE "@HUEMARK_DEB_VERSION@" "${HUEMARK_DEB_VERSION}" _huemark_changelog "${_huemark_changelog}")
huemark_write_if_changed(${PROJECT_BINARY_DIR}/packaging/changelog.Debian "${_huemark_changelog}")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(HUEMARK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  # The date of the changelog's first entry, as dpkg reads it.
  find_program(HUEMARK_DPKG_PARSECHANGELOG dpkg-parsechangelog)
  if(NOT HUEMARK_DPKG_PARSECHANGELOG)
    message(FATAL_ERROR "dating the release needs dpkg-parsechangelog (Debian package dpkg-dev), "
                        "or SOURCE_DATE_EPOCH set to its date in seconds")
  endif()
  execute_process(COMMAND ${HUEMARK_DPKG_PARSECHANGELOG} -l ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
                          -STimestamp
                  OUTPUT_VARIABLE HUEMARK_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _huemark_parsed)
  if(NOT _huemark_parsed EQUAL 0)
    message(FATAL_ERROR "${HUEMARK_CHANGELOG}: dpkg-parsechangelog finds no date in its first entry")
  endif()
endif()
if(NOT HUEMARK_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds; it is \"${HUEMARK_SOURCE_DATE_EPOCH}\"")
endif()
# string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set.
set(_huemark_outer_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${HUEMARK_SOURCE_DATE_EPOCH})
string(TIMESTAMP HUEMARK_DATE "%Y-%m-%d" UTC)
if(_huemark_outer_epoch STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  set(ENV{SOURCE_DATE_EPOCH} "${_huemark_outer_epoch}")
endif()

# Where the package puts its files.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(HUEMARK_COMPLETIONSDIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
set(HUEMARK_FISH_COMPLETIONSDIR ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# zsh looks in vendor-completions under /usr, where Debian puts a package's,
# and in site-functions under any other prefix (/usr/local/share/zsh/site-functions).
function(huemark_zsh_completionsdir prefix out)
  string(REGEX REPLACE "/+$" "" prefix "${prefix}")
  if(prefix STREQUAL "/usr")
    set(${out} ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions PARENT_SCOPE)
  else()
    set(${out} ${CMAKE_INSTALL_DATADIR}/zsh/site-functions PARENT_SCOPE)
  endif()
endfunction()
huemark_zsh_completionsdir("${CMAKE_INSTALL_PREFIX}" HUEMARK_ZSH_COMPLETIONSDIR)
huemark_zsh_completionsdir("${CPACK_PACKAGING_INSTALL_PREFIX}" HUEMARK_DEB_ZSH_COMPLETIONSDIR)
set(HUEMARK_THEMESDIR ${CMAKE_INSTALL_DATADIR}/huemark/themes)

# The manual page, from huemark.1.in: the version and the date go into its
# .TH line, and it names the completions and the built-in themes where they
# are installed: under the build's prefix for `make install` (huemark.1),
# under /usr for the package (packaged/huemark.1). Only these placeholders
# are replaced; the rest of the page is left alone.
file(READ ${PROJECT_SOURCE_DIR}/huemark.1.in _huemark_page)
string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" _huemark_page "${_huemark_page}")
string(REPLACE "@HUEMARK_DATE@" "${HUEMARK_DATE}" _huemark_page "${_huemark_page}")
function(huemark_write_page file prefix)
  string(REGEX REPLACE "/+$" "" prefix "${prefix}")
  set(page "${_huemark_page}")
  huemark_zsh_completionsdir("${prefix}" zshdir)
  foreach(place COMPLETION_FILE ZSH_COMPLETION_FILE FISH_COMPLETION_FILE THEMES_DIR)
    if(place STREQUAL "COMPLETION_FILE")
      set(path "${HUEMARK_COMPLETIONSDIR}/huemark")
    elseif(place STREQUAL "ZSH_COMPLETION_FILE")
      set(path "${zshdir}/_huemark")
    elseif(place STREQUAL "FISH_COMPLETION_FILE")
      set(path "${HUEMARK_FISH_COMPLETIONSDIR}/huemark.fish")
    else()
      set(path "${HUEMARK_THEMESDIR}")
    endif()
    if(NOT IS_ABSOLUTE "${path}")
      set(path "${prefix}/${path}")
    endif()
    string(REPLACE "\\" "\\e" path "${path}")  # a backslash, as roff writes it
    string(REPLACE "@HUEMARK_${place}@" "${path}" page "${page}")
  endforeach()
  huemark_write_if_changed(${file} "${page}")
endfunction()
huemark_write_page(${PROJECT_BINARY_DIR}/huemark.1 "${CMAKE_INSTALL_PREFIX}")
huemark_write_page(${PROJECT_BINARY_DIR}/packaged/huemark.1 "${CPACK_PACKAGING_INSTALL_PREFIX}")

# Compressed without name or time stamp, so that every build gives the same bytes.
find_program(HUEMARK_GZIP gzip REQUIRED)
set(_huemark_compressed)
foreach(file huemark.1 packaged/huemark.1 packaging/changelog.Debian)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${file}.gz
                     COMMAND ${HUEMARK_GZIP} -9nkf ${PROJECT_BINARY_DIR}/${file}
                     DEPENDS ${PROJECT_BINARY_DIR}/${file} VERBATIM)
  list(APPEND _huemark_compressed ${PROJECT_BINARY_DIR}/${file}.gz)
endforeach()
add_custom_target(huemark_docs ALL DEPENDS ${_huemark_compressed})

# What `make install` puts in place, relative to the prefix; `make uninstall`
# removes the same list.
set(_huemark_theme_files)
set(_huemark_installed_themes)
foreach(theme IN LISTS HUEMARK_BUILTIN_THEMES)
  list(APPEND _huemark_theme_files ${PROJECT_BINARY_DIR}/themes/${theme}.theme)
  list(APPEND _huemark_installed_themes ${HUEMARK_THEMESDIR}/${theme}.theme)
endforeach()
add_custom_command(OUTPUT ${_huemark_theme_files}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/themes
                   COMMAND huemark_themes ${PROJECT_BINARY_DIR}/themes ${HUEMARK_BUILTIN_THEMES}
                   DEPENDS huemark_themes VERBATIM)
add_custom_target(huemark_theme_files ALL DEPENDS ${_huemark_theme_files})
install(TARGETS huemark DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT huemark)
install(FILES ${PROJECT_BINARY_DIR}/huemark.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT huemark)
install(FILES ${PROJECT_SOURCE_DIR}/completion/huemark DESTINATION ${HUEMARK_COMPLETIONSDIR}
        COMPONENT huemark)
install(FILES ${PROJECT_SOURCE_DIR}/completion/_huemark DESTINATION ${HUEMARK_ZSH_COMPLETIONSDIR}
        COMPONENT huemark)
install(FILES ${PROJECT_SOURCE_DIR}/completion/huemark.fish DESTINATION ${HUEMARK_FISH_COMPLETIONSDIR}
        COMPONENT huemark)
install(FILES ${_huemark_theme_files} DESTINATION ${HUEMARK_THEMESDIR} COMPONENT huemark)
set(HUEMARK_INSTALLED_FILES ${CMAKE_INSTALL_BINDIR}/huemark
    ${CMAKE_INSTALL_MANDIR}/man1/huemark.1.gz ${HUEMARK_COMPLETIONSDIR}/huemark
    ${HUEMARK_ZSH_COMPLETIONSDIR}/_huemark ${HUEMARK_FISH_COMPLETIONSDIR}/huemark.fish ${_huemark_installed_themes})
configure_file(${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake.in
               ${PROJECT_BINARY_DIR}/uninstall.cmake @ONLY)
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${PROJECT_BINARY_DIR}/uninstall.cmake VERBATIM)

install(TARGETS huemark_packaged DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debian)
install(FILES ${PROJECT_BINARY_DIR}/packaged/huemark.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT debian)
install(FILES ${PROJECT_SOURCE_DIR}/completion/huemark DESTINATION ${HUEMARK_COMPLETIONSDIR}
        COMPONENT debian)
install(FILES ${PROJECT_SOURCE_DIR}/completion/_huemark DESTINATION ${HUEMARK_DEB_ZSH_COMPLETIONSDIR}
        COMPONENT debian)
install(FILES ${PROJECT_SOURCE_DIR}/completion/huemark.fish DESTINATION ${HUEMARK_FISH_COMPLETIONSDIR}
        COMPONENT debian)
install(FILES ${_huemark_theme_files} DESTINATION ${HUEMARK_THEMESDIR} COMPONENT debian)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/huemark COMPONENT debian)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "huemark")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Huemark developers")
set(CPACK_PACKAGE_CONTACT "${HUEMARK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sets the screen colors of the DOS text editor Tarn")
set(CPACK_PACKAGE_DESCRIPTION "Huemark is a full-screen, keyboard-driven terminal program that \
sets the screen\ncolors of the DOS text editor Tarn by rewriting the color table inside \
its\nexecutable TARN.EXE, in place.")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")
# One package of the component "debian" alone: a monolithic package would
# take the "huemark" component too, whose program and page lie at the same paths.
set(CPACK_COMPONENTS_ALL debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME "huemark")
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${HUEMARK_DEB_REVISION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HUEMARK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "${HUEMARK_DEB_SECTION}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "${HUEMARK_DEB_PRIORITY}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${HUEMARK_HOMEPAGE}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the program links, as dpkg-shlibdeps (Debian package
# dpkg-dev) finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, and only for images in QEMU's formats: not a dependency of the program.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libnbd0, qemu-utils")
# Every time stamp in the package: SOURCE_DATE_EPOCH when cpack runs, else
# the one this build was configured with.
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake.in
               ${PROJECT_BINARY_DIR}/cpack_options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_options.cmake)

include(CPack)

# Installing Huemark. `make install` and the Debian package (debian/rules,
# through dh_auto_install) install the same files: the program, its manual
# page, its bash, zsh and fish completions and the built-in themes, under
# the prefix the build is configured with (/usr for the package). The
# version is project(VERSION); the date of a release is that of the first
# entry of debian/changelog, unless SOURCE_DATE_EPOCH names another.
include(GNUInstallDirs)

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

set(HUEMARK_CHANGELOG ${PROJECT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${HUEMARK_CHANGELOG} ${PROJECT_SOURCE_DIR}/huemark.1.in)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(HUEMARK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  # The date of the changelog's first entry, as dpkg reads it.
  find_program(HUEMARK_DPKG_PARSECHANGELOG dpkg-parsechangelog)
  if(NOT HUEMARK_DPKG_PARSECHANGELOG)
    message(FATAL_ERROR "dating the release needs dpkg-parsechangelog (Debian package dpkg-dev), "
                        "or SOURCE_DATE_EPOCH set to its date in seconds")
  endif()
  execute_process(COMMAND ${HUEMARK_DPKG_PARSECHANGELOG} -l ${HUEMARK_CHANGELOG} -STimestamp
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

# Where the files go, under the prefix.
set(HUEMARK_COMPLETIONSDIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
set(HUEMARK_FISH_COMPLETIONSDIR ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# zsh looks in vendor-completions under /usr, where Debian puts a package's,
# and in site-functions under any other prefix (/usr/local/share/zsh/site-functions).
string(REGEX REPLACE "/+$" "" _huemark_prefix "${CMAKE_INSTALL_PREFIX}")
if(_huemark_prefix STREQUAL "/usr")
  set(HUEMARK_ZSH_COMPLETIONSDIR ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
else()
  set(HUEMARK_ZSH_COMPLETIONSDIR ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()
set(HUEMARK_THEMESDIR ${CMAKE_INSTALL_DATADIR}/huemark/themes)

# The manual page, from huemark.1.in: the version and the date go into its
# .TH line, and it names the completions and the built-in themes where they
# are installed, under the build's prefix. Only these placeholders are
# replaced; the rest of the page is left alone.
file(READ ${PROJECT_SOURCE_DIR}/huemark.1.in _huemark_page)
string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" _huemark_page "${_huemark_page}")
string(REPLACE "@HUEMARK_DATE@" "${HUEMARK_DATE}" _huemark_page "${_huemark_page}")
foreach(_huemark_place COMPLETION_FILE ZSH_COMPLETION_FILE FISH_COMPLETION_FILE THEMES_DIR)
  if(_huemark_place STREQUAL "COMPLETION_FILE")
    set(_huemark_path "${HUEMARK_COMPLETIONSDIR}/huemark")
  elseif(_huemark_place STREQUAL "ZSH_COMPLETION_FILE")
    set(_huemark_path "${HUEMARK_ZSH_COMPLETIONSDIR}/_huemark")
  elseif(_huemark_place STREQUAL "FISH_COMPLETION_FILE")
    set(_huemark_path "${HUEMARK_FISH_COMPLETIONSDIR}/huemark.fish")
  else()
    set(_huemark_path "${HUEMARK_THEMESDIR}")
  endif()
  if(NOT IS_ABSOLUTE "${_huemark_path}")
    set(_huemark_path "${_huemark_prefix}/${_huemark_path}")
  endif()
  string(REPLACE "\\" "\\e" _huemark_path "${_huemark_path}")  # a backslash, as roff writes it
  string(REPLACE "@HUEMARK_${_huemark_place}@" "${_huemark_path}" _huemark_page "${_huemark_page}")
endforeach()
huemark_write_if_changed(${PROJECT_BINARY_DIR}/huemark.1 "${_huemark_page}")

# Compressed without name or time stamp, so that every build gives the same bytes.
find_program(HUEMARK_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/huemark.1.gz
                   COMMAND ${HUEMARK_GZIP} -9nkf ${PROJECT_BINARY_DIR}/huemark.1
                   DEPENDS ${PROJECT_BINARY_DIR}/huemark.1 VERBATIM)
add_custom_target(huemark_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/huemark.1.gz)

# Every built-in theme as a file, NAME.theme, written by huemark_themes
# (tools/export_themes.cpp) from the program's own table: the build names
# none of them. The folder is written afresh, so that a theme gone from the
# table leaves no file behind to install.
set(HUEMARK_THEME_FILES_DIR ${PROJECT_BINARY_DIR}/builtin-themes)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/builtin-themes.stamp
                   COMMAND ${CMAKE_COMMAND} -E rm -rf ${HUEMARK_THEME_FILES_DIR}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${HUEMARK_THEME_FILES_DIR}
                   COMMAND huemark_themes ${HUEMARK_THEME_FILES_DIR}
                   COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/builtin-themes.stamp
                   DEPENDS huemark_themes VERBATIM)
add_custom_target(huemark_theme_files ALL DEPENDS ${PROJECT_BINARY_DIR}/builtin-themes.stamp)

# What is installed, relative to the prefix, each component by one call,
# which also lists it for `make uninstall` (uninstall.cmake.in) to remove.
set(HUEMARK_INSTALLED_FILES "")
set(HUEMARK_INSTALLED_FOLDERS "")
# huemark_install(DESTINATION DIR TARGET NAME | FILES FILE... | FOLDER DIR PATTERN GLOB):
# the program, files, or the files of a folder the build writes that match
# GLOB, which the uninstall lists again when it runs.
function(huemark_install)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "DESTINATION;TARGET;FOLDER;PATTERN" "FILES")
  if(arg_TARGET)
    install(TARGETS ${arg_TARGET} DESTINATION ${arg_DESTINATION} COMPONENT huemark)
    get_target_property(name ${arg_TARGET} OUTPUT_NAME)
    if(NOT name)
      set(name ${arg_TARGET})
    endif()
    list(APPEND HUEMARK_INSTALLED_FILES ${arg_DESTINATION}/${name})
  elseif(arg_FOLDER)
    install(DIRECTORY ${arg_FOLDER}/ DESTINATION ${arg_DESTINATION} COMPONENT huemark
            FILES_MATCHING PATTERN "${arg_PATTERN}")
    list(APPEND HUEMARK_INSTALLED_FOLDERS "${arg_DESTINATION}" "${arg_FOLDER}" "${arg_PATTERN}")
  else()
    install(FILES ${arg_FILES} DESTINATION ${arg_DESTINATION} COMPONENT huemark)
    foreach(file IN LISTS arg_FILES)
      get_filename_component(name ${file} NAME)
      list(APPEND HUEMARK_INSTALLED_FILES ${arg_DESTINATION}/${name})
    endforeach()
  endif()
  set(HUEMARK_INSTALLED_FILES "${HUEMARK_INSTALLED_FILES}" PARENT_SCOPE)
  set(HUEMARK_INSTALLED_FOLDERS "${HUEMARK_INSTALLED_FOLDERS}" PARENT_SCOPE)
endfunction()

huemark_install(TARGET huemark DESTINATION ${CMAKE_INSTALL_BINDIR})
huemark_install(FILES ${PROJECT_BINARY_DIR}/huemark.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(HUEMARK_BASH_COMPLETION)
  huemark_install(FILES ${PROJECT_SOURCE_DIR}/completion/huemark DESTINATION ${HUEMARK_COMPLETIONSDIR})
endif()
huemark_install(FILES ${PROJECT_SOURCE_DIR}/completion/_huemark DESTINATION ${HUEMARK_ZSH_COMPLETIONSDIR})
huemark_install(FILES ${PROJECT_SOURCE_DIR}/completion/huemark.fish DESTINATION ${HUEMARK_FISH_COMPLETIONSDIR})
huemark_install(FOLDER ${HUEMARK_THEME_FILES_DIR} PATTERN "*.theme" DESTINATION ${HUEMARK_THEMESDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake.in
               ${PROJECT_BINARY_DIR}/uninstall.cmake @ONLY)
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${PROJECT_BINARY_DIR}/uninstall.cmake VERBATIM)

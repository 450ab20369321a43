# The layers are held apart by the build. Each library's headers are linked
# into a folder of the build tree that belongs to that library alone, and
# that folder is the library's only include directory: "screenkit/screenkit.h"
# is found by the targets that link screenkit and by no other. A library's
# internal headers get a folder that only the library itself sees.

# With HUEMARK_SHARED_LAYERS the layer libraries are shared objects linked
# with -z defs, so a call into a layer a library does not link fails to link.
option(HUEMARK_SHARED_LAYERS "Build the layer libraries as shared objects with -Wl,-z,defs" OFF)
if(HUEMARK_SHARED_LAYERS)
  set(HUEMARK_LAYER_TYPE SHARED)
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,-z,defs")
else()
  set(HUEMARK_LAYER_TYPE STATIC)
endif()

# huemark_headers(<target> <PUBLIC|PRIVATE> [DIRECTORY <dir>] [HEADERS <name>...]
#                 [INTERNAL <name>...])
# Gives <target> the headers of <dir> (default: the current source folder),
# included as "<dir relative to the project>/<name>". HEADERS: only these
# (default: every *.h there, new ones picked up at the next build); INTERNAL:
# these are for <target> alone whatever the scope.
function(huemark_headers target scope)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "DIRECTORY" "HEADERS;INTERNAL")
  if(NOT arg_DIRECTORY)
    set(arg_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  get_filename_component(dir ${arg_DIRECTORY} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH prefix ${PROJECT_SOURCE_DIR} ${dir})
  if(arg_HEADERS)
    list(TRANSFORM arg_HEADERS PREPEND ${dir}/ OUTPUT_VARIABLE headers)
  else()
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
  endif()
  list(TRANSFORM arg_INTERNAL PREPEND ${dir}/ OUTPUT_VARIABLE internal)
  list(REMOVE_ITEM headers ${internal})

  set(root ${PROJECT_BINARY_DIR}/include/${target})
  set(internal_root ${PROJECT_BINARY_DIR}/include/${target}-internal)
  file(REMOVE_RECURSE ${root} ${internal_root})  # no header that has gone stays reachable
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    file(MAKE_DIRECTORY ${root}/${prefix})
    file(CREATE_LINK ${header} ${root}/${prefix}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
  add_dependencies(${target} include_paths)
  if(internal)
    foreach(header IN LISTS internal)
      get_filename_component(name ${header} NAME)
      file(MAKE_DIRECTORY ${internal_root}/${prefix})
      file(CREATE_LINK ${header} ${internal_root}/${prefix}/${name} SYMBOLIC)
    endforeach()
    target_include_directories(${target} PRIVATE ${internal_root})
  endif()
endfunction()

# No source reaches into another folder by a relative or absolute include,
# which the compiler would resolve beside the file whatever its library
# links: the build stops at such an include (cmake/check_includes.cmake).
set(HUEMARK_SOURCE_FOLDERS screenkit nbd colorblock preview choosers flow terminal tools tests bench fuzz)
set(_huemark_globs "")
foreach(folder IN LISTS HUEMARK_SOURCE_FOLDERS)
  list(APPEND _huemark_globs ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
endforeach()
file(GLOB_RECURSE _huemark_sources CONFIGURE_DEPENDS ${_huemark_globs})
list(JOIN HUEMARK_SOURCE_FOLDERS "," HUEMARK_SOURCE_FOLDERS_LIST)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/include_paths.checked
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DFOLDERS=${HUEMARK_SOURCE_FOLDERS_LIST}
          -DSTAMP=${PROJECT_BINARY_DIR}/include_paths.checked -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
  DEPENDS ${_huemark_sources} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
  COMMENT "Checking that every include names its header from the top folder"
  VERBATIM)
add_custom_target(include_paths ALL DEPENDS ${PROJECT_BINARY_DIR}/include_paths.checked)

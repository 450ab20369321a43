# The layers are held apart by the build. Each library's headers are linked
# into a folder of the build tree that belongs to that library alone, and
# that folder is the library's only include directory: "screenkit/screenkit.h"
# is found by the targets that link screenkit and by no other. A library's
# internal headers get a folder that only the library itself sees.

# With HUEMARK_SHARED_LAYERS the layer libraries are shared objects linked
# with -z defs, so a call into a layer a library does not link fails to link.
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

# The program's libraries, lowest layer first: a library is registered by
# its name here, and lives in the folder of that name (or in a folder already
# listed, or the one HUEMARK_FOLDER_OF_<name> gives). The build adds each
# folder, and for every library of the list keeps its stack frames small and
# checks its includes (huemark_check_libraries, called once every library is
# defined).
set(HUEMARK_LIBRARIES huemark_base colors screenkit huemark_nbd huemark_images colorblock preview choosers themes flow terminal)
# "nbd" would be the system's libnbd at link time; "images" and "base" are
# kept apart the same way.
set(HUEMARK_FOLDER_OF_huemark_base base)
set(HUEMARK_FOLDER_OF_huemark_nbd nbd)
set(HUEMARK_FOLDER_OF_huemark_images images)
# Source folders that hold no library of the program, checked for includes too.
set(HUEMARK_OTHER_SOURCE_FOLDERS program tools tests bench fuzz)

function(huemark_add_libraries)
  foreach(library IN LISTS HUEMARK_LIBRARIES)
    set(folder ${library})
    if(DEFINED HUEMARK_FOLDER_OF_${library})
      set(folder ${HUEMARK_FOLDER_OF_${library}})
    endif()
    if(EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      add_subdirectory(${PROJECT_SOURCE_DIR}/${folder} ${PROJECT_BINARY_DIR}/${folder})
    endif()
  endforeach()
endfunction()

# The program's own frames stay small: the stack may be, and ncurses needs
# most of it to read a terminal's description. Not in the sanitizer builds,
# whose frames are larger. The programs given get the limit too.
set(HUEMARK_FRAME_LIMIT -Wframe-larger-than=4096)

# No source reaches into another folder by a relative or absolute include,
# which the compiler would resolve beside the file whatever its library
# links: the build stops at such an include (cmake/check_includes.cmake).
# A library of a listed folder that is not in HUEMARK_LIBRARIES stops the
# build: it would escape both checks.
function(huemark_check_libraries)
  set(folders "")
  foreach(library IN LISTS HUEMARK_LIBRARIES)
    if(NOT TARGET ${library})
      message(FATAL_ERROR "HUEMARK_LIBRARIES names ${library}, which no folder defines")
    endif()
    get_target_property(source_dir ${library} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${source_dir})
    list(APPEND folders ${folder})
    if(NOT HUEMARK_SANITIZE)
      target_compile_options(${library} PRIVATE ${HUEMARK_FRAME_LIMIT})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    get_directory_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC|SHARED|OBJECT)_LIBRARY$" AND NOT target IN_LIST HUEMARK_LIBRARIES)
        message(FATAL_ERROR "the library ${target} of ${folder}/ is not in HUEMARK_LIBRARIES (cmake/layers.cmake)")
      endif()
    endforeach()
  endforeach()
  if(NOT HUEMARK_SANITIZE)
    foreach(program IN LISTS ARGN)
      target_compile_options(${program} PRIVATE ${HUEMARK_FRAME_LIMIT})
    endforeach()
  endif()

  list(APPEND folders ${HUEMARK_OTHER_SOURCE_FOLDERS})
  set(HUEMARK_SOURCE_FOLDERS ${folders} PARENT_SCOPE)
  set(globs "")
  foreach(folder IN LISTS folders)
    list(APPEND globs ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${globs})
  list(JOIN folders "," folder_list)
  set(HUEMARK_SOURCE_FOLDERS_LIST ${folder_list} PARENT_SCOPE)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/include_paths.checked
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DFOLDERS=${folder_list}
            -DSTAMP=${PROJECT_BINARY_DIR}/include_paths.checked -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking that every include names its header from the top folder"
    VERBATIM)
  add_custom_target(include_paths ALL DEPENDS ${PROJECT_BINARY_DIR}/include_paths.checked)
endfunction()

# cmake -DROOT=<folder> -DFOLDERS=<a,b,...> [-DSTAMP=<file>] -P check_includes.cmake
# Fails when a source in the FOLDERS of ROOT includes a header by a path of its own: one
# with a ".." in it, or an absolute one. Such a path is found beside the file
# that names it, whatever include folders its library has, and so would reach
# into a layer the library does not link. Every header is included by its path
# from the project's top folder ("flow/flow.h"), which the build resolves.
if(NOT ROOT OR NOT FOLDERS)
  message(FATAL_ERROR "check_includes: ROOT and FOLDERS must be given")
endif()
string(REPLACE "," ";" FOLDERS "${FOLDERS}")
set(sources "")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${ROOT}
       ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  list(APPEND sources ${found})
endforeach()
list(SORT sources)
set(faults "")
foreach(source IN LISTS sources)
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">]")
      set(path "${CMAKE_MATCH_1}")
      if(path MATCHES "(^|/)\\.\\.(/|$)" OR path MATCHES "^/")
        string(APPEND faults "${source}: #include of \"${path}\": include a header by its path from the top folder, with no .. and not absolute\n")
      endif()
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()

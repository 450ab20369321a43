# The linker fragment that lays the program's cold code after its hot code
# (cmake/cold_code.ld.in), both in the output section .text, the one
# profilers read. Each library names its own cold files beside its
# sources, so a renamed file cannot slip back among the hot code unseen: the
# build checks, before the program links, that every object the fragment
# names is in its archive.

# The C++ runtime's objects that only a failure reaches.
set(HUEMARK_COLD_RUNTIME cp-demangle.o eh_personality.o eh_throw.o eh_catch.o eh_terminate.o vterminate.o
    functexcept.o cow-stdexcept.o cow-string-inst.o stdexcept.o cxx11-stdexcept.o system_error.o
    snprintf_lite.o random.o thread.o)

# huemark_cold_code(<library> ALL | <source>... [ONCE <source>...]): the one
# mark of a library's code that a run calls seldom. The files named first
# (or all of it) a run on the plain screen never calls: they are laid after
# the hot code. Files, not ALL, are also built for size, as are those after
# ONCE, which a run calls once at most and which stay among the hot code:
# the program's pages are resident whole (a page fault maps its neighbours
# too). A library marked ALL keeps its optimization: the search of an
# image's folders is its loop.
function(huemark_cold_code target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ONCE")
  set_property(TARGET ${target} PROPERTY HUEMARK_COLD_SOURCES ${arg_UNPARSED_ARGUMENTS})
  set_property(GLOBAL APPEND PROPERTY HUEMARK_COLD_TARGETS ${target})
  set(small ${arg_ONCE})
  if(NOT arg_UNPARSED_ARGUMENTS STREQUAL "ALL")
    list(APPEND small ${arg_UNPARSED_ARGUMENTS})
  endif()
  if(small)
    set_source_files_properties(${small} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-Os>)
  endif()
endfunction()

# huemark_cold_code_layout(<program>): writes the fragment from every
# library's marks and links <program> with it.
function(huemark_cold_code_layout program)
  get_property(targets GLOBAL PROPERTY HUEMARK_COLD_TARGETS)
  set(files "")
  set(checks "")
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} HUEMARK_COLD_SOURCES)
    foreach(source IN LISTS sources)
      if(source STREQUAL "ALL")
        string(APPEND files "      *$<TARGET_FILE_NAME:${target}>:*\n")
      else()
        string(APPEND files "      *$<TARGET_FILE_NAME:${target}>:${source}.o\n")
        string(APPEND checks "$<TARGET_FILE:${target}>\n${source}.o\n")
      endif()
    endforeach()
  endforeach()
  set(runtime "")
  foreach(object IN LISTS HUEMARK_COLD_RUNTIME)
    string(APPEND runtime "      *libstdc++.a:${object}\n")
  endforeach()
  file(READ ${PROJECT_SOURCE_DIR}/cmake/cold_code.ld.in template)
  string(REGEX REPLACE "\n$" "" files "${files}")
  string(REGEX REPLACE "\n$" "" runtime "${runtime}")
  string(REPLACE "@HUEMARK_COLD_FILES@" "${files}" fragment "${template}")
  string(REPLACE "@HUEMARK_COLD_RUNTIME@" "${runtime}" fragment "${fragment}")
  set(script ${PROJECT_BINARY_DIR}/cold_code.ld)
  file(GENERATE OUTPUT ${script} CONTENT "${fragment}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/cold_code.ld.in)

  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a
                  OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  # What the check reads: each archive and object the fragment names, a line each.
  foreach(object IN LISTS HUEMARK_COLD_RUNTIME)
    string(APPEND checks "${libstdcxx}\n${object}\n")
  endforeach()
  set(named ${PROJECT_BINARY_DIR}/cold_code.objects)
  file(GENERATE OUTPUT ${named} CONTENT "${checks}")
  add_custom_command(TARGET ${program} PRE_LINK
                     COMMAND ${CMAKE_COMMAND} -DAR=${CMAKE_AR} -DNAMED=${named}
                             -P ${PROJECT_SOURCE_DIR}/cmake/check_cold_code.cmake
                     VERBATIM)
  target_link_options(${program} PRIVATE -Wl,-T,${script})
  set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

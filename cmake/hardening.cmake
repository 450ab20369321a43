# Release builds are hardened the way Debian builds its packages, and keep
# the build's paths out of what they compile so that two builds of the same
# source give the same bytes. Flags the caller already passes, as a
# distribution's build passes those of dpkg-buildflags, are kept, not doubled.
option(HUEMARK_HARDENING "Release builds: stack protector, _FORTIFY_SOURCE, PIE, full RELRO" ON)

set(HUEMARK_RELEASE_BUILD OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(HUEMARK_RELEASE_BUILD ON)
endif()

# The sanitizers and the fuzzer bring their own checks; _FORTIFY_SOURCE
# would hide faults from them.
set(HUEMARK_HARDENED OFF)
if(HUEMARK_HARDENING AND HUEMARK_RELEASE_BUILD AND NOT HUEMARK_SANITIZE AND NOT HUEMARK_FUZZ)
  set(HUEMARK_HARDENED ON)
endif()

if(HUEMARK_HARDENED)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" _huemark_config)
  set(_huemark_given "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_huemark_config}}")
  if(NOT _huemark_given MATCHES "-fstack-protector")
    add_compile_options(-fstack-protector-strong)
  endif()
  if(NOT _huemark_given MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions(_FORTIFY_SOURCE=2)
  endif()
  # Position-independent code through CMake, so the program links as PIE
  # and the layers can still be built as shared objects (-fPIC).
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  add_link_options(LINKER:-z,relro,-z,now)
endif()

if(HUEMARK_RELEASE_BUILD)
  # The build directory's mapping comes last, so it wins where it lies
  # inside the source tree.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()

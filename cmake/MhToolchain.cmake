# Compiler and linker settings that every target shares.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

# Fused multiply-adds would make results depend on the processor.
add_compile_options(-ffp-contract=off -fno-semantic-interposition -ffunction-sections)
add_compile_options(-Wall -Wextra -Wformat=2 -Wno-missing-field-initializers)
add_link_options(LINKER:--gc-sections LINKER:--as-needed)
if(MH_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL Clang)
  # System headers that use deprecated names are read first with that warning off; the header says why.
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/MhClangSystemHeaders.h>")
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU)
  # These rest on the optimiser's guesses, and GCC 12 raises them for sound code of the standard library.
  add_compile_options(-Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
                      -Wno-free-nonheap-object -Wno-error=maybe-uninitialized)
  # The vectoriser of GCC 12 drops the rounding when two doubles are narrowed to float and widened again.
  add_compile_options(-fno-tree-vectorize)
endif()

# The fuzz targets need everything they link checked by the sanitizers and traced for coverage.
if(MH_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL Clang)
    message(FATAL_ERROR "MH_BUILD_FUZZERS needs clang and its libFuzzer (Debian: clang-19 libclang-rt-19-dev)")
  endif()
  set(MH_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(MH_SANITIZE)
  set(sanitizers -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
  add_compile_options(${sanitizers} -O1 -g1 -fno-omit-frame-pointer -UNDEBUG -D_GLIBCXX_ASSERTIONS)
  add_link_options(${sanitizers})
endif()

# Tests get this much time, and run with these variables set.
set(MH_TEST_TIMEOUT 900)
set(MH_TEST_ENVIRONMENT)

if(MH_SANITIZE_THREAD)
  if(MH_SANITIZE OR MH_BUILD_FUZZERS)
    message(FATAL_ERROR "The thread sanitizer cannot be combined with the address sanitizer")
  endif()
  add_compile_options(-fsanitize=thread -O1 -g -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  set(MH_TEST_TIMEOUT 3600)
  include(MhThreadSanitizer)
endif()

find_program(MH_CCACHE ccache)
if(MH_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # With paths taken relative to the checkout, all work trees share one cache.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${MH_CCACHE})
endif()

find_program(MH_MOLD mold)
if(MH_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

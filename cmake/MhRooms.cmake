# The library is put together from rooms: folders that list their own sources, and whose tests and benchmarks list
# theirs. Each room is a static library, and libmh is all of them. Tests and benchmarks link the rooms themselves,
# so that they can reach what libmh does not export.

set(MH_PUBLIC_INCLUDES ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/platform/include)
set(MH_BASE_ROOMS foundation vector system kernel_core util)

# Adds every folder with a CMakeLists.txt at or below `root`, so that a new room edits no shared file.
function(mh_add_folders_below root)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" EXCEPT)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${root}/CMakeLists.txt)
  foreach(list IN LISTS lists)
    cmake_path(GET list PARENT_PATH folder)
    cmake_path(GET folder FILENAME name)
    if(NOT name IN_LIST arg_EXCEPT)
      add_subdirectory(${folder})
    endif()
  endforeach()
endfunction()

# mh_add_room(name SOURCES ... [LIBRARIES ...]) makes the target mh_<name>.
function(mh_add_room name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
  add_library(mh_${name} STATIC ${arg_SOURCES})
  target_link_libraries(mh_${name} PRIVATE OpenMP::OpenMP_CXX ${arg_LIBRARIES})
  target_include_directories(mh_${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/include)
  # The platform cannot see the headers of what stands on it.
  set(platform ${PROJECT_SOURCE_DIR}/platform)
  cmake_path(IS_PREFIX platform ${CMAKE_CURRENT_SOURCE_DIR} in_platform)
  if(in_platform)
    target_include_directories(mh_${name} PRIVATE ${platform})
  else()
    target_include_directories(mh_${name} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  endif()
  set_property(GLOBAL APPEND PROPERTY MH_ROOMS ${name})
endfunction()

# Makes libmh, mh_rooms (the same code for static linking) and mh_for_programs.
function(mh_link_library)
  get_property(rooms GLOBAL PROPERTY MH_ROOMS)
  set(linked_rooms)
  foreach(room IN LISTS rooms)
    if(NOT MH_ONLY_ROOMS OR room IN_LIST MH_ONLY_ROOMS OR room IN_LIST MH_BASE_ROOMS)
      list(APPEND linked_rooms mh_${room})
    endif()
  endforeach()
  list(TRANSFORM rooms PREPEND mh_)

  add_library(mh SHARED ${PROJECT_SOURCE_DIR}/src/Version.cpp)
  add_library(Mh::mh ALIAS mh)
  set_target_properties(mh PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  target_compile_features(mh PUBLIC cxx_std_20)
  target_compile_definitions(mh PRIVATE MH_VERSION="${PROJECT_VERSION}")
  target_include_directories(mh PUBLIC "$<BUILD_INTERFACE:${MH_PUBLIC_INCLUDES}>"
                                       $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/mh>)
  target_link_libraries(mh PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${rooms}>")
  if(NOT MH_SANITIZE AND NOT MH_BUILD_FUZZERS)
    target_link_options(mh PRIVATE LINKER:--no-undefined)
  endif()

  add_library(mh_rooms INTERFACE)
  target_include_directories(mh_rooms INTERFACE ${MH_PUBLIC_INCLUDES})
  target_link_libraries(mh_rooms INTERFACE "$<LINK_GROUP:RESCAN,${linked_rooms}>" OpenMP::OpenMP_CXX)

  add_library(mh_for_programs INTERFACE)
  target_link_libraries(mh_for_programs INTERFACE $<IF:$<BOOL:${MH_ONLY_ROOMS}>,mh_rooms,mh>)
endfunction()

# mh_add_tests(name [SHARDS n] SOURCES ... [LIBRARIES ...]) makes the test program <name>_tests, which builds the
# programs that the library runs beside it. With SHARDS, its tests are dealt out to n tests <name>_0 ... that run side
# by side, each within the time a test gets.
function(mh_add_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SHARDS" "SOURCES;LIBRARIES")
  add_executable(${name}_tests ${arg_SOURCES})
  target_link_libraries(${name}_tests PRIVATE mh_test_support GTest::gtest_main ${arg_LIBRARIES})
  add_dependencies(${name}_tests mh_external_programs)
  if(NOT arg_SHARDS)
    add_test(NAME ${name} COMMAND ${name}_tests --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${MH_TEST_TIMEOUT} ENVIRONMENT "${MH_TEST_ENVIRONMENT}")
    return()
  endif()
  math(EXPR last "${arg_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(environment ${MH_TEST_ENVIRONMENT} GTEST_TOTAL_SHARDS=${arg_SHARDS} GTEST_SHARD_INDEX=${shard})
    add_test(NAME ${name}_${shard} COMMAND ${name}_tests --gtest_brief=1)
    set_tests_properties(${name}_${shard} PROPERTIES TIMEOUT ${MH_TEST_TIMEOUT} ENVIRONMENT "${environment}")
  endforeach()
endfunction()

# mh_add_bench(name SOURCES ... [LIBRARIES ...]) makes the program <name>_bench, which is built on request only.
function(mh_add_bench name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
  add_executable(${name}_bench EXCLUDE_FROM_ALL ${arg_SOURCES})
  target_link_libraries(${name}_bench PRIVATE mh_test_support benchmark::benchmark_main ${arg_LIBRARIES})
  add_dependencies(${name}_bench mh_external_programs)
  add_dependencies(benchmarks ${name}_bench)
endfunction()

# What the thread sanitizer needs to judge OpenMP loops.
#
# GCC's own OpenMP runtime hands work to its threads through futexes and atomics of code that is not instrumented,
# so the sanitizer sees no order between a write before a parallel loop and a read of it inside, and reports nearly
# every loop. LLVM's OpenMP runtime offers the same entry points, and its tool Archer tells the sanitizer of every
# fork, join, barrier, task and critical section. So the programs of this build run on that runtime, under the name
# that they were linked with, and with Archer loaded as their OpenMP tool. Calls that code without instrumentation
# (the runtime, the packages) makes into the sanitizer's interceptors are not judged: the runtime's own locks would be
# reported otherwise, and Archer stands for them. Our code is judged in full, and no report is suppressed.

# Debian puts each release of LLVM in a folder of its own; take the newest that has Archer.
file(GLOB llvm_libraries LIST_DIRECTORIES true /usr/lib/llvm-*/lib)
list(SORT llvm_libraries COMPARE NATURAL ORDER DESCENDING)
find_library(MH_OPENMP_ARCHER NAMES archer HINTS ${llvm_libraries})
if(NOT MH_OPENMP_ARCHER)
  message(FATAL_ERROR "The thread sanitizer needs LLVM's OpenMP runtime and its tool Archer (package libomp-19-dev)")
endif()
cmake_path(GET MH_OPENMP_ARCHER PARENT_PATH archer_folder)
find_file(MH_OPENMP_LLVM_RUNTIME NAMES libomp.so.5 HINTS ${archer_folder} NO_DEFAULT_PATH REQUIRED)

set(openmp_folder ${PROJECT_BINARY_DIR}/openmp)
file(MAKE_DIRECTORY ${openmp_folder})
file(CREATE_LINK ${MH_OPENMP_LLVM_RUNTIME} ${openmp_folder}/libgomp.so.1 SYMBOLIC)

set(MH_TEST_ENVIRONMENT
    LD_LIBRARY_PATH=${openmp_folder} OMP_TOOL_LIBRARIES=${MH_OPENMP_ARCHER}
    "TSAN_OPTIONS=ignore_noninstrumented_modules=1 second_deadlock_stack=1")
# The same for programs run by hand: `source BUILD_FOLDER/thread-environment.sh` first.
list(TRANSFORM MH_TEST_ENVIRONMENT REPLACE "^([A-Z_]+)=(.*)$" "export \\1='\\2'" OUTPUT_VARIABLE exports)
list(JOIN exports "\n" exports)
file(WRITE ${PROJECT_BINARY_DIR}/thread-environment.sh "${exports}\n")

# The strict warnings every target of ours is held to, on top of -Wall -Wextra.
# MOLDAR_WERROR turns them (and every other warning) into errors; CI sets it.
option(MOLDAR_WERROR "Treat warnings as errors" OFF)

set(MOLDAR_STRICT_WARNINGS
    -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused
    -Woverloaded-virtual -Wpedantic -Wconversion)
# Clang's -Wconversion also takes in -Wsign-conversion, which GCC's leaves
# out: the same set on both compilers.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND MOLDAR_STRICT_WARNINGS -Wno-sign-conversion)
endif()
# GCC 12 at -O3 (the Release build the benchmarks use) takes the standard
# library's own inlined copies and compares for faults: std::string's
# appends as overlapping copies (-Wrestrict) and the compare of two byte
# vectors as a read of more than can exist (-Wstringop-overread), in about
# twenty places of ours that only join strings or keep byte vectors in a
# set. Both are known false alarms of that compiler: only it, and only at
# that optimisation level, leaves the two checks out.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND MOLDAR_STRICT_WARNINGS "$<$<CONFIG:Release>:-Wno-restrict>"
       "$<$<CONFIG:Release>:-Wno-stringop-overread>")
endif()

# MOLDAR_THREAD_SAFETY checks the engine's lock annotations
# (src/engine/thread_annotations.h) with clang's -Wthread-safety, as errors.
option(MOLDAR_THREAD_SAFETY "Check the engine's lock annotations (clang only)" OFF)
if(MOLDAR_THREAD_SAFETY AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "MOLDAR_THREAD_SAFETY needs clang (CXX=clang++)")
endif()

# Every target of ours (libraries, programs, tests, benchmarks, fuzzers) is
# held to the strict set: the root CMakeLists.txt includes this file before
# it adds any folder, so the options below are the directory default all of
# them inherit. Third-party code is not built here (GoogleTest and Google
# Benchmark come as installed packages), so nothing needs exempting.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${MOLDAR_STRICT_WARNINGS}>")
if(MOLDAR_WERROR)
  add_compile_options(-Werror)
endif()

# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model),
# tests run under Wine.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Needs the Debian packages g++-mingw-w64-x86-64-posix, wine (or wine64) and
# googletest (sources in /usr/src/googletest).
#
# Everything is linked statically (libgcc, libstdc++, winpthread), so the
# programs need no DLL search path under Wine.
#
# GoogleTest: Debian ships only host-built libraries, so on the first
# configure this file builds /usr/src/googletest with the cross compiler and
# installs it into <build>/_deps/gtest-win (about half a minute, once per
# build tree). find_package(GTest) then finds GTest::gtest, GTest::gtest_main,
# GTest::gmock and GTest::gmock_main there, and nothing of the host's.
# -DNAMEMEND_WIN_GTEST=OFF leaves GoogleTest out (find_package fails, the
# project builds without its tests).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_mingw}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_mingw}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_mingw}-windres)
find_program(CMAKE_AR NAMES ${_mingw}-gcc-ar-posix ${_mingw}-ar)
find_program(CMAKE_RANLIB NAMES ${_mingw}-gcc-ranlib-posix ${_mingw}-ranlib)

# No DLLs of the compiler's at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Libraries, headers and CMake packages only from the target's trees; programs
# (python3, tools the build runs) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest (and gtest_discover_tests) start the test programs through Wine.
# Debian's wine package gives /usr/bin/wine; wine64 alone only
# /usr/lib/wine/wine64.
find_program(NAMEMEND_WINE NAMES wine64 wine PATHS /usr/lib/wine
             NO_CMAKE_FIND_ROOT_PATH)
# They start with the address space laid out the same each time (setarch
# -R, where the system allows it): see cmake/run_under_wine.sh.in.
find_program(NAMEMEND_SETARCH setarch NO_CMAKE_FIND_ROOT_PATH)
if(NAMEMEND_WINE)
  set(namemend_setarch_command)
  if(NAMEMEND_SETARCH)
    execute_process(
      COMMAND ${NAMEMEND_SETARCH} ${CMAKE_HOST_SYSTEM_PROCESSOR} -R true
      RESULT_VARIABLE _setarch_rc OUTPUT_QUIET ERROR_QUIET)
    if(_setarch_rc EQUAL 0)
      set(namemend_setarch_command
          "\"${NAMEMEND_SETARCH}\" ${CMAKE_HOST_SYSTEM_PROCESSOR} -R")
    endif()
  endif()
  if(NOT namemend_setarch_command)
    message(STATUS "setarch -R is not available: the programs start under "
                   "Wine with the address space laid out at random, and may "
                   "now and then fail to start")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/run_under_wine.sh.in
                 ${CMAKE_BINARY_DIR}/run_under_wine @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                  GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/run_under_wine)
endif()

# ---- GoogleTest built for the target --------------------------------------
# The toolchain file is read again for every try_compile; only the top-level
# configure builds GoogleTest, and the nested GoogleTest configure itself
# (NAMEMEND_WIN_GTEST_BUILDING) must not.
option(NAMEMEND_WIN_GTEST "Cross-build GoogleTest from /usr/src/googletest" ON)
set(NAMEMEND_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources to cross-build")
get_property(_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NAMEMEND_WIN_GTEST AND NOT _in_try_compile
   AND NOT NAMEMEND_WIN_GTEST_BUILDING)
  set(_gtest_prefix ${CMAKE_BINARY_DIR}/_deps/gtest-win)
  set(_gtest_build ${CMAKE_BINARY_DIR}/_deps/gtest-win-build)
  if(NOT EXISTS ${_gtest_prefix}/lib/cmake/GTest/GTestConfig.cmake)
    if(NOT EXISTS ${NAMEMEND_GTEST_SOURCE_DIR}/CMakeLists.txt)
      message(FATAL_ERROR "no GoogleTest sources in ${NAMEMEND_GTEST_SOURCE_DIR} "
                          "(install Debian's googletest)")
    endif()
    message(STATUS "Cross-building GoogleTest into ${_gtest_prefix}")
    file(MAKE_DIRECTORY ${_gtest_build})
    set(_gen)
    if(CMAKE_GENERATOR)
      set(_gen -G ${CMAKE_GENERATOR})
    endif()
    execute_process(
      COMMAND ${CMAKE_COMMAND} ${_gen}
              -S ${NAMEMEND_GTEST_SOURCE_DIR} -B ${_gtest_build}
              -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_FILE}
              -DNAMEMEND_WIN_GTEST_BUILDING=ON
              -DCMAKE_BUILD_TYPE=Release
              -DCMAKE_INSTALL_PREFIX=${_gtest_prefix}
              -DCMAKE_CXX_STANDARD=20
      OUTPUT_FILE ${_gtest_build}.log ERROR_FILE ${_gtest_build}.log
      RESULT_VARIABLE _rc)
    if(_rc EQUAL 0)
      cmake_host_system_information(RESULT _ncpu QUERY NUMBER_OF_LOGICAL_CORES)
      execute_process(
        COMMAND ${CMAKE_COMMAND} --build ${_gtest_build} --target install
                --parallel ${_ncpu}
        OUTPUT_FILE ${_gtest_build}.log ERROR_FILE ${_gtest_build}.log
        RESULT_VARIABLE _rc)
    endif()
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "cross-building GoogleTest failed; see ${_gtest_build}.log")
    endif()
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH ${_gtest_prefix})
  set(GTest_DIR ${_gtest_prefix}/lib/cmake/GTest CACHE PATH "" FORCE)
endif()

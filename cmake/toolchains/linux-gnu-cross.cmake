# The common part of the cross toolchains: Debian's cross compiler for AEROCALC_CROSS_TRIPLET,
# static linking, the target's libraries and headers from its cross libc and from a folder of the
# target's unpacked Debian packages (AEROCALC_CROSS_ROOT, for the terminal library), and the user
# emulator that runs the target's programs (the unit tests, the terminal tests) where the host
# cannot run them itself.
#
#   cmake -S . -B build-cross/aarch64 \
#       -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
#       -DAEROCALC_CROSS_ROOT=build-cross/roots/arm64
#
# tools/test-cross.sh prepares the folder and runs the whole set.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${AEROCALC_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${AEROCALC_CROSS_TRIPLET}-g++)
# Debian's folder name of the target's libraries (lib/<name>), where it differs from the triplet.
if(NOT AEROCALC_CROSS_MULTIARCH)
  set(AEROCALC_CROSS_MULTIARCH ${AEROCALC_CROSS_TRIPLET})
endif()
set(CMAKE_LIBRARY_ARCHITECTURE ${AEROCALC_CROSS_MULTIARCH})

# The folder of unpacked packages is given once on the command line (or in the environment) and
# carried into CMake's own test builds.
if(NOT AEROCALC_CROSS_ROOT AND DEFINED ENV{AEROCALC_CROSS_ROOT})
  set(AEROCALC_CROSS_ROOT "$ENV{AEROCALC_CROSS_ROOT}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES AEROCALC_CROSS_ROOT)

set(CMAKE_FIND_ROOT_PATH /usr/${AEROCALC_CROSS_TRIPLET})
if(AEROCALC_CROSS_ROOT)
  get_filename_component(AEROCALC_CROSS_ROOT "${AEROCALC_CROSS_ROOT}" ABSOLUTE)
  list(APPEND CMAKE_FIND_ROOT_PATH ${AEROCALC_CROSS_ROOT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static programs: the emulator needs no library folder of the target, and a library found in the
# folder above is linked from its archive.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# The command that runs the target's programs: qemu-user, or none where the host's processor runs
# them itself (AEROCALC_CROSS_HOST_RUNS, a pattern of host processors). -DAEROCALC_CROSS_EMULATOR=...
# chooses another.
if(NOT DEFINED CACHE{AEROCALC_CROSS_EMULATOR} AND AEROCALC_CROSS_HOST_RUNS
   AND CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "${AEROCALC_CROSS_HOST_RUNS}")
  set(AEROCALC_CROSS_EMULATOR "" CACHE STRING "The command that runs the target's programs (empty: the host)")
endif()
find_program(AEROCALC_CROSS_EMULATOR NAMES ${AEROCALC_CROSS_QEMU})
if(AEROCALC_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${AEROCALC_CROSS_EMULATOR})
endif()

# 64-bit IBM Z (big-endian), run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(AEROCALC_CROSS_TRIPLET s390x-linux-gnu)
set(AEROCALC_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

# 64-bit Arm (little-endian), run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(AEROCALC_CROSS_TRIPLET aarch64-linux-gnu)
set(AEROCALC_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

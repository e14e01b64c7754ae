# 32-bit x86 (with its x87 unit), run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(AEROCALC_CROSS_TRIPLET i686-linux-gnu)
set(AEROCALC_CROSS_MULTIARCH i386-linux-gnu)
set(AEROCALC_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

# 32-bit x86 (with its x87 unit). A 64-bit x86 host runs its programs itself, on the processor's own
# x87 unit (qemu-i386's x87 leaves out the denormal-operand flag); any other host under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(AEROCALC_CROSS_TRIPLET i686-linux-gnu)
set(AEROCALC_CROSS_MULTIARCH i386-linux-gnu)
set(AEROCALC_CROSS_QEMU qemu-i386)
set(AEROCALC_CROSS_HOST_RUNS "^(x86_64|AMD64|amd64|i[3-6]86)$")
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

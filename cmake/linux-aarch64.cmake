# 64-bit ARM Linux executables; the tests run under qemu-user.
set(cross_triplet aarch64-linux-gnu)
set(qemu_cpu aarch64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

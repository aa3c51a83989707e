# 64-bit IBM Z Linux executables, big-endian; the tests run under qemu-user.
set(cross_triplet s390x-linux-gnu)
set(qemu_cpu s390x)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

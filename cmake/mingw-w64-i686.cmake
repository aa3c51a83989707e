# 32-bit Windows executables. SSE2 arithmetic keeps every double and float
# operation rounded as on 64-bit targets.
set(mingw_triplet i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

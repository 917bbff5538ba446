# Cross-build for 64-bit Windows with Debian's MinGW-w64. The posix flavour
# of the compiler is the one whose libstdc++ has std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VUREROZ_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VUREROZ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VUREROZ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VUREROZ_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VUREROZ_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One file to copy: the C and C++ run-times and winpthreads are linked in, so
# no DLL has to sit beside the program.
# The image asks for ASLR with high entropy and for no-execute data, and keeps
# its relocations so that it can be moved; said here rather than left to the
# linker's defaults, which have differed between versions. Sections nothing
# refers to go: 6 KB of the C run-time's and the C++ library's read-only data.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -Wl,--dynamicbase,--high-entropy-va,--nxcompat -Wl,--gc-sections")

# Optimised for size: the program is handed round as one file, and waits on
# the player, not on its own code; -O2 made it a third larger (507 KB
# against 378 KB stripped, with the import and the difference in it).
# The cache entries themselves, forced: CMake appends its own -O3 to the
# _INIT flags, and the last -O given wins.
set(CMAKE_C_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "" FORCE)

# Test programs run under Wine, in the prefix the caller made for the run.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)

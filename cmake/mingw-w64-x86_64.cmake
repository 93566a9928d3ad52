# Cross-building the parts without Qt for 64-bit Windows with Debian's mingw-w64
# (g++-mingw-w64-x86-64-posix). Used by tools/build-windows.sh:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DHANAGUMO_GUI=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HG_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HG_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HG_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HG_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HG_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: libgcc, libstdc++ and winpthreads linked in, so that it runs on a
# bare Windows (and under Wine) without any DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

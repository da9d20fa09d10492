# Cross build of the Windows DLL: MinGW-w64 for i686, POSIX thread variant,
# runtime linked statically so that the DLL needs only Windows' own DLLs and
# ZorliBasic.dll. Test programs run under 32-bit Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(ZXCP_DLLTOOL i686-w64-mingw32-dlltool)
set(ZXCP_OBJDUMP i686-w64-mingw32-objdump)
set(ZXCP_NM i686-w64-mingw32-nm)
# The MSVC import library of ZorliXCP.dll (Debian's llvm).
set(ZXCP_LLVM_DLLTOOL llvm-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)

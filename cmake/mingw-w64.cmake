# Cross-building the Windows programs on Debian with mingw-w64 (the posix thread model, so
# std::thread and std::mutex work), linked statically so that no runtime DLL has to travel
# with them. scripts/windows.sh passes this file as CMAKE_TOOLCHAIN_FILE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZELM_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ZELM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELM_MINGW_TRIPLE}-windres)
set(CMAKE_ASM_COMPILER ${ZELM_MINGW_TRIPLE}-gcc-posix)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Windows 10 is the oldest system the programs run on (LOCALE_NAME_INVARIANT and friends).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)

# Test programs and build steps that run a freshly built program go through wine.
find_program(ZELM_WINE wine)
if(ZELM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELM_WINE})
endif()

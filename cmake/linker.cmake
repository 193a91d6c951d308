# mold links the many test programs in a tenth of the time of the system linker (a test
# program of the sanitizer build: 0.7 s of CPU instead of 8). Used for the Linux builds when
# it is installed (scripts/packages.txt has it); the Windows cross-build keeps mingw-w64's
# own linker, as mold does not write Windows programs.
set(ZELM_LINKER "" CACHE STRING "The linker given to the compiler with -fuse-ld= (empty: mold when found)")
if(ZELM_LINKER STREQUAL "" AND NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(ZELM_MOLD mold)
  if(ZELM_MOLD)
    set(ZELM_LINKER mold)
  endif()
endif()
if(ZELM_LINKER)
  add_link_options(-fuse-ld=${ZELM_LINKER})
endif()
# Every library function a program calls is bound when it starts, as the Windows programs'
# imports are: lazily bound, a new process's first key press stopped at each function it
# called for the first time to search the libraries' symbol tables (about a hundred pages
# of them read before its first answer).
if(NOT WIN32)
  add_link_options(-Wl,-z,now)
endif()

# Sanitizers apply to everything built in this tree, tests included.
if(ZELM_SANITIZE AND ZELM_TSAN)
  message(FATAL_ERROR "ZELM_SANITIZE and ZELM_TSAN cannot be combined")
endif()
if(ZELM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The programs of this build are not position-independent: each of the sanitizers' many
  # records of a check's place holds addresses, which a position-independent program has the
  # loader relocate, one 24-byte relocation each; without them a test program takes a third
  # less disk (the engine's tests: 71 MB instead of 102), and the sanitizers work the same.
  add_link_options(-no-pie)
endif()
if(ZELM_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(ZELM_SANITIZE OR ZELM_TSAN)
  # Line tables (-g1) are all that a sanitizer's report needs to name file and line, and
  # they cost far less to compile and link than full debug information (-g, the Debug
  # default): a sixth of a test file's compile time. Full information for a debugger:
  # -DCMAKE_CXX_FLAGS_DEBUG=-g2 on the command line.
  foreach(lang C CXX)
    if(CMAKE_${lang}_FLAGS_DEBUG STREQUAL "-g")
      set(CMAKE_${lang}_FLAGS_DEBUG "-g1")
    endif()
  endforeach()
  # Every test program links the whole core with its debug information; compressed, the
  # sanitizer builds take a fraction of the disk, and their reports still name file and line.
  add_compile_options(-gz)
  add_link_options(-gz)
  # Packed relative relocations keep the programs smaller still; mold (cmake/linker.cmake)
  # of Debian 12 writes them without the C library's version mark that the loader then
  # asks for, so only the system linker is given them.
  if(NOT ZELM_LINKER STREQUAL "mold")
    add_link_options(-Wl,-z,pack-relative-relocs)
  endif()
endif()

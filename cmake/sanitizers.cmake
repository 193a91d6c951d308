# Sanitizers apply to everything built in this tree, tests included.
if(ZELM_SANITIZE AND ZELM_TSAN)
  message(FATAL_ERROR "ZELM_SANITIZE and ZELM_TSAN cannot be combined")
endif()
if(ZELM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZELM_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(ZELM_SANITIZE OR ZELM_TSAN)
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

# Our own libraries and programs share one precompiled header of the standard headers they
# include most (ZELM_LIBRARY_PCH, on by default). About 77,000 of the some 79,000 lines a
# file of core/src or server/src compiles come from the standard library, parsed anew for
# each of some three hundred files in each of the three builds of a CI run: with the header
# made once per build tree, a file takes 15 to 45 % less processor time (measured under
# ASan+UBSan: engine.cpp 6.9 -> 5.5 s, keys.cpp 4.7 -> 3.5 s, a zelm-query command
# 3.0 -> 1.6 s). Each file still includes what it uses, so every file also compiles without
# it; the third-party sources (Dear ImGui, LMDB, GoogleTest) are left as they are, and the
# test programs have their own (cmake/zelm_tests.cmake). The header is built by the target
# zelm-std-pch under the options of every library, as the compiler takes a precompiled
# header only under the options it was made with (-Winvalid-pch says when it does not).
option(ZELM_LIBRARY_PCH "Compile our own libraries and programs with one shared precompiled header" ON)
function(zelm_precompiled_standard_headers)
  if(NOT ZELM_LIBRARY_PCH)
    return()
  endif()
  if(NOT TARGET zelm-std-pch)
    set(empty ${PROJECT_BINARY_DIR}/zelm-std-pch.cpp)
    file(CONFIGURE OUTPUT ${empty} CONTENT "// The precompiled standard headers' own translation unit.\n")
    add_library(zelm-std-pch OBJECT ${empty})
    zelm_warnings(zelm-std-pch)
    target_link_libraries(zelm-std-pch PRIVATE Threads::Threads)
    target_precompile_headers(zelm-std-pch PRIVATE
      <algorithm> <array> <atomic> <charconv> <chrono> <cmath> <condition_variable> <cstddef>
      <cstdint> <cstdio> <cstdlib> <cstring> <expected> <filesystem> <functional> <iterator>
      <limits> <map> <memory> <mutex> <optional> <set> <shared_mutex> <span> <string>
      <string_view> <system_error> <thread> <type_traits> <unordered_map> <unordered_set>
      <utility> <variant> <vector>)
  endif()
  foreach(target ${ARGN})
    target_precompile_headers(${target} REUSE_FROM zelm-std-pch)
  endforeach()
endfunction()

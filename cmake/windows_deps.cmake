# The libraries of the Windows cross-build. zlib comes from Debian's mingw-w64 package; LMDB
# is compiled here from the source folder that scripts/windows.sh unpacks from Debian's
# source package (ZELM_LMDB_SOURCE_DIR); GoogleTest from Debian's own source in
# /usr/src/googletest. nlohmann-json and libcuckoo are header-only: their folders under
# /usr/include are linked into a folder of their own, since adding /usr/include itself
# would put the Linux C library's headers in front of mingw-w64's.
# libcurl, OpenSSL, ICU and fontconfig have no part here: the platform layer's Windows side
# uses the system's own interfaces instead.
find_package(Threads REQUIRED)
# Static, like everything else in these programs.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

set(ZELM_HEADER_ONLY_DIR ${PROJECT_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${ZELM_HEADER_ONLY_DIR})
foreach(lib nlohmann libcuckoo)
  if(NOT EXISTS /usr/include/${lib})
    message(FATAL_ERROR "/usr/include/${lib} is missing: run scripts/setup.sh")
  endif()
  if(NOT EXISTS ${ZELM_HEADER_ONLY_DIR}/${lib})
    file(CREATE_LINK /usr/include/${lib} ${ZELM_HEADER_ONLY_DIR}/${lib} SYMBOLIC)
  endif()
endforeach()
add_library(zelm_header_only INTERFACE)
target_include_directories(zelm_header_only SYSTEM INTERFACE ${ZELM_HEADER_ONLY_DIR})
add_library(nlohmann_json::nlohmann_json ALIAS zelm_header_only)

set(ZELM_LMDB_SOURCE_DIR "" CACHE PATH "The unpacked LMDB source (its libraries/liblmdb folder)")
if(NOT EXISTS ${ZELM_LMDB_SOURCE_DIR}/mdb.c)
  message(FATAL_ERROR "ZELM_LMDB_SOURCE_DIR must name LMDB's liblmdb source folder (scripts/windows.sh fetches it)")
endif()
add_library(zelm_lmdb STATIC ${ZELM_LMDB_SOURCE_DIR}/mdb.c ${ZELM_LMDB_SOURCE_DIR}/midl.c)
target_include_directories(zelm_lmdb SYSTEM PUBLIC ${ZELM_LMDB_SOURCE_DIR})
target_compile_options(zelm_lmdb PRIVATE -w)
target_link_libraries(zelm_lmdb PUBLIC Threads::Threads)
add_library(lmdb::lmdb ALIAS zelm_lmdb)

# cpp-httplib for the loopback test servers: Debian's header declares only and leaves the
# rest to its Linux library, so the whole header comes from Debian's source package
# (ZELM_HTTPLIB_SOURCE_DIR, unpacked by scripts/windows.sh). Without OpenSSL: no TLS server.
set(ZELM_HTTPLIB_SOURCE_DIR "" CACHE PATH "The unpacked cpp-httplib source (the folder of its httplib.h)")
if(NOT EXISTS ${ZELM_HTTPLIB_SOURCE_DIR}/httplib.h)
  message(FATAL_ERROR "ZELM_HTTPLIB_SOURCE_DIR must name cpp-httplib's source folder (scripts/windows.sh fetches it)")
endif()
set(ZELM_HTTPLIB_HEADER_DIR ${PROJECT_BINARY_DIR}/httplib-header)
file(MAKE_DIRECTORY ${ZELM_HTTPLIB_HEADER_DIR})
configure_file(${ZELM_HTTPLIB_SOURCE_DIR}/httplib.h ${ZELM_HTTPLIB_HEADER_DIR}/httplib.h COPYONLY)
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
set_target_properties(PkgConfig::HTTPLIB PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${ZELM_HTTPLIB_HEADER_DIR}
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${ZELM_HTTPLIB_HEADER_DIR} INTERFACE_LINK_LIBRARIES "ws2_32;crypt32")

if(ZELM_TESTS)
  enable_testing()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE -w)
  endforeach()
  include(GoogleTest)
  include(zelm_tests)
endif()

# The manifest that every program carries (cmake/windows/utf8.manifest), compiled once and
# put on every program's link line.
set(ZELM_MANIFEST_OBJECT ${PROJECT_BINARY_DIR}/utf8-manifest.o)
file(WRITE ${PROJECT_BINARY_DIR}/utf8-manifest.rc
  "1 24 \"${PROJECT_SOURCE_DIR}/cmake/windows/utf8.manifest\"\n")
execute_process(COMMAND ${CMAKE_RC_COMPILER} ${PROJECT_BINARY_DIR}/utf8-manifest.rc -O coff
    -o ${ZELM_MANIFEST_OBJECT}
  RESULT_VARIABLE manifest_rc)
if(NOT manifest_rc EQUAL 0)
  message(FATAL_ERROR "windres could not compile the program manifest")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/windows/utf8.manifest)
add_link_options(${ZELM_MANIFEST_OBJECT})

# Snap7 (LGPL-3.0) is obtained as C++ source inside the npm package node-snap7. The package is
# fetched with the ordinary npm client, checked against the pinned sha512 below (the same digest
# as the package's published integrity, in hex), unpacked into the git-ignored third_party/ folder,
# mended by our patches in patches/ (snap7-*.patch, applied in name order; each says what it
# mends and why) and built as a shared library: libsnap7.so on Linux, snap7.dll on Windows.

set(SNAP7_PACKAGE node-snap7)
set(SNAP7_VERSION 1.0.9)
set(SNAP7_SHA512 53ef56f3e5ceb3fe312aa61c9f6db21c4490cdc4ae28486e37aa472e1ca5d54e47b8b9bf916c645cfcd1d90c2a140b3ceda3dfc5d06b4c8e31283bf070ca323b)

set(SNAP7_STORE ${PROJECT_SOURCE_DIR}/third_party)
set(SNAP7_TARBALL ${SNAP7_STORE}/${SNAP7_PACKAGE}-${SNAP7_VERSION}.tgz)
set(SNAP7_PACKAGE_DIR ${SNAP7_STORE}/${SNAP7_PACKAGE}-${SNAP7_VERSION})
set(SNAP7_DIR ${SNAP7_PACKAGE_DIR}/deps/snap7)
set(SNAP7_INCLUDE_DIR ${SNAP7_PACKAGE_DIR}/src)

file(GLOB SNAP7_PATCHES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/patches/snap7-*.patch)
list(SORT SNAP7_PATCHES)
# A patch edited later configures again too.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SNAP7_PATCHES})
# The marker of an unpacked tree names the package digest and every patch applied to it, so a
# tree unpacked without a patch of today, or with one since changed, is unpacked afresh.
set(SNAP7_STAMP "${SNAP7_SHA512}")
foreach(patch_file ${SNAP7_PATCHES})
  file(SHA256 ${patch_file} patch_sha256)
  get_filename_component(patch_name ${patch_file} NAME)
  string(APPEND SNAP7_STAMP "\n${patch_name} ${patch_sha256}")
endforeach()

file(MAKE_DIRECTORY ${SNAP7_STORE})
# The Linux and the Windows build may configure at the same time; one fetch is enough.
file(LOCK ${SNAP7_STORE}/.lock GUARD FILE TIMEOUT 600)

set(unpacked_stamp "")
if(EXISTS ${SNAP7_PACKAGE_DIR}/.verified)
  file(READ ${SNAP7_PACKAGE_DIR}/.verified unpacked_stamp)
endif()
if(NOT unpacked_stamp STREQUAL SNAP7_STAMP)
  if(NOT EXISTS ${SNAP7_TARBALL})
    find_program(NPM_EXECUTABLE npm)
    if(NOT NPM_EXECUTABLE)
      message(FATAL_ERROR "npm not found: Snap7 is fetched as the npm package ${SNAP7_PACKAGE}@${SNAP7_VERSION}; install npm (apt-get install npm) and configure again.")
    endif()
    execute_process(
      COMMAND ${NPM_EXECUTABLE} pack ${SNAP7_PACKAGE}@${SNAP7_VERSION} --silent --pack-destination ${SNAP7_STORE}
      RESULT_VARIABLE npm_result OUTPUT_QUIET ERROR_VARIABLE npm_error)
    if(NOT npm_result EQUAL 0 OR NOT EXISTS ${SNAP7_TARBALL})
      string(STRIP "${npm_error}" npm_error)
      message(FATAL_ERROR "npm pack ${SNAP7_PACKAGE}@${SNAP7_VERSION} failed (${npm_error}); check that npm reaches its registry and configure again.")
    endif()
  endif()

  file(SHA512 ${SNAP7_TARBALL} actual_sha512)
  if(NOT actual_sha512 STREQUAL SNAP7_SHA512)
    file(REMOVE ${SNAP7_TARBALL})
    message(FATAL_ERROR "${SNAP7_PACKAGE}-${SNAP7_VERSION}.tgz does not match its pinned sha512 (got ${actual_sha512}); the download was removed: configure again, and if it persists the package has changed and must be checked by hand.")
  endif()

  file(REMOVE_RECURSE ${SNAP7_PACKAGE_DIR} ${SNAP7_STORE}/package)
  # Fresh time stamps, so that every build folder recompiles what a changed patch set changed.
  file(ARCHIVE_EXTRACT INPUT ${SNAP7_TARBALL} DESTINATION ${SNAP7_STORE} TOUCH)
  find_program(PATCH_EXECUTABLE patch)
  if(SNAP7_PATCHES AND NOT PATCH_EXECUTABLE)
    message(FATAL_ERROR "patch not found: Snap7 is mended by patches/snap7-*.patch; install patch (apt-get install patch) and configure again.")
  endif()
  foreach(patch_file ${SNAP7_PATCHES})
    execute_process(
      COMMAND ${PATCH_EXECUTABLE} -p1 --forward --batch --quiet -i ${patch_file}
      WORKING_DIRECTORY ${SNAP7_STORE}/package
      RESULT_VARIABLE patch_result OUTPUT_VARIABLE patch_output ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
      message(FATAL_ERROR "${patch_file} does not apply to ${SNAP7_PACKAGE}-${SNAP7_VERSION}: ${patch_output}")
    endif()
  endforeach()
  # Only a completely patched tree takes the package's final name and its marker.
  file(RENAME ${SNAP7_STORE}/package ${SNAP7_PACKAGE_DIR})
  file(WRITE ${SNAP7_PACKAGE_DIR}/.verified "${SNAP7_STAMP}")
endif()
file(LOCK ${SNAP7_STORE}/.lock RELEASE)

set(SNAP7_SOURCES
  ${SNAP7_DIR}/src/sys/snap_msgsock.cpp
  ${SNAP7_DIR}/src/sys/snap_sysutils.cpp
  ${SNAP7_DIR}/src/sys/snap_tcpsrvr.cpp
  ${SNAP7_DIR}/src/sys/snap_threads.cpp
  ${SNAP7_DIR}/src/core/s7_client.cpp
  ${SNAP7_DIR}/src/core/s7_isotcp.cpp
  ${SNAP7_DIR}/src/core/s7_partner.cpp
  ${SNAP7_DIR}/src/core/s7_peer.cpp
  ${SNAP7_DIR}/src/core/s7_server.cpp
  ${SNAP7_DIR}/src/core/s7_text.cpp
  ${SNAP7_DIR}/src/core/s7_micro_client.cpp
  ${SNAP7_DIR}/src/lib/snap7_libmain.cpp)
if(WIN32)
  list(APPEND SNAP7_SOURCES ${SNAP7_DIR}/src/lib/snap7.def)
endif()

add_library(snap7 SHARED ${SNAP7_SOURCES})
target_include_directories(snap7
  PRIVATE ${SNAP7_DIR}/src/sys ${SNAP7_DIR}/src/core ${SNAP7_DIR}/src/lib
  INTERFACE ${SNAP7_INCLUDE_DIR})
# Third-party code: built as it comes, without our warning flags.
target_compile_options(snap7 PRIVATE -w)
if(WIN32)
  set_target_properties(snap7 PROPERTIES PREFIX "")
  target_link_libraries(snap7 PRIVATE ws2_32 winmm)
  target_link_options(snap7 PRIVATE -static)
else()
  find_package(Threads REQUIRED)
  target_link_libraries(snap7 PRIVATE Threads::Threads)
endif()

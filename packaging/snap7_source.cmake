# SNAP7-SOURCE.txt, which tells where the source of the shipped Snap7 library is, how it was
# changed and built, as the LGPL asks: snap7_source_text(result) fills SNAP7-SOURCE.txt.in from
# SOURCE_DIR, SNAP7_PACKAGE, SNAP7_VERSION, SNAP7_SHA512 and the shipped build's SNAP7_LIBRARY,
# PROGRAM_NAME, LGPL_PLACE (where the licence lies) and SNAP7_BUILT (how it was built).
#
# Run by itself (cmake -P) with those of SOURCE_DIR, SNAP7_PACKAGE, SNAP7_VERSION, SNAP7_SHA512
# and OUTPUT, it writes the text for the Linux build to OUTPUT; LGPL_PLACE may be given.

function(snap7_source_text result)
  # The patches the build applies to Snap7 (cmake/snap7.cmake), written out in full: with them,
  # the package's source gives exactly the shipped library.
  file(GLOB patches ${SOURCE_DIR}/patches/snap7-*.patch)
  list(SORT patches)
  if(patches)
    set(SNAP7_CHANGES "Before building, the patches below are applied to the unpacked package, in this
order, each with `patch -p1 < FILE` in the folder package/. Each begins with what it mends and
why.")
    foreach(patch ${patches})
      get_filename_component(name ${patch} NAME)
      file(READ ${patch} patch_text)
      string(APPEND SNAP7_CHANGES "\n\n----- ${name} -----\n\n${patch_text}")
    endforeach()
    string(APPEND SNAP7_CHANGES "\n----- end of the patches -----")
  else()
    set(SNAP7_CHANGES "None: the source is built as the package holds it.")
  endif()
  file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/SNAP7-SOURCE.txt.in text)
  string(CONFIGURE "${text}" text @ONLY)
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  set(SNAP7_LIBRARY libsnap7.so)
  set(PROGRAM_NAME ludmark)
  if(NOT LGPL_PLACE)
    set(LGPL_PLACE "lgpl-3.0.txt beside this file")
  endif()
  set(SNAP7_BUILT "From deps/snap7/src/sys/*.cpp, deps/snap7/src/core/*.cpp and deps/snap7/src/lib/snap7_libmain.cpp,
as a shared library by GCC for x86_64 Linux, linked with the system's threads library, then
stripped of debug information.")
  snap7_source_text(text)
  file(WRITE ${OUTPUT} "${text}")
endif()

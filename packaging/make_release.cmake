# Makes the release zip; run by the `release` target with cmake -P and these variables: STRIP,
# PROGRAM and LIBRARY (the built Ludmark.exe and snap7.dll), STAGE (the folder the files are
# gathered in), ZIP, VERSION, SOURCE_DIR, SNAP7_DIR, SNAP7_PACKAGE, SNAP7_VERSION, SNAP7_SHA512,
# PYTHON (a Python 3 interpreter).
#
# The program and the library are stripped of their debug information. The text files get CR LF
# line ends, as Windows editors expect them, and a UTF-8 byte order mark when they hold more than
# ASCII: Notepad takes a file without one for the system's ANSI code page. README.txt is the
# "Using Ludmark" section of README.md as plain text (readme_text.py), so the two never tell
# different things.

set(EXAMPLE_PROFILES Plant.Prf Packaging.Prf Logo.Prf Values.Prf Status.Prf)
# PRTG value lookups for states, to be copied into PRTG's lookups\custom folder.
set(LOOKUPS ludmark.onoff.ovl ludmark.okalarm.ovl ludmark.cpustate.ovl)
set(RELEASE_FILES Ludmark.exe snap7.dll README.txt SNAP7-SOURCE.txt lgpl-3.0.txt gpl-3.0.txt
    ${EXAMPLE_PROFILES} Ludmark.Ini ${LOOKUPS})

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})

foreach(binary ${PROGRAM} ${LIBRARY})
  get_filename_component(name ${binary} NAME)
  execute_process(COMMAND ${STRIP} -o ${STAGE}/${name} ${binary} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Writes `text` (UTF-8) to the staged file `name` with every line ended by CR LF, and the byte
# order mark first if a byte is neither printable ASCII nor a tab or a line end.
function(write_windows_text name text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  string(REGEX MATCH "[^\t\n\r -~]" beyond_ascii "${text}")
  if(beyond_ascii)
    string(ASCII 239 187 191 byte_order_mark)
    string(PREPEND text "${byte_order_mark}")
  endif()
  file(WRITE ${STAGE}/${name} "${text}")
endfunction()

get_filename_component(here ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
execute_process(COMMAND ${PYTHON} ${here}/readme_text.py ${SOURCE_DIR}/README.md "Using Ludmark"
  OUTPUT_VARIABLE USING_LUDMARK COMMAND_ERROR_IS_FATAL ANY)
string(STRIP "${USING_LUDMARK}" USING_LUDMARK)

file(READ ${here}/README.txt.in text)
string(CONFIGURE "${text}" text @ONLY)
write_windows_text(README.txt "${text}")

include(${here}/snap7_source.cmake)
set(SNAP7_LIBRARY snap7.dll)
set(PROGRAM_NAME Ludmark.exe)
set(LGPL_PLACE "lgpl-3.0.txt beside this file")
set(SNAP7_BUILT "From deps/snap7/src/sys/*.cpp, deps/snap7/src/core/*.cpp and deps/snap7/src/lib/snap7_libmain.cpp,
with the exports of deps/snap7/src/lib/snap7.def, as a shared library by the mingw-w64 GCC cross
compiler for x86_64 Windows, linked with ws2_32 and winmm and statically with its C++ runtime,
then stripped of debug information.")
snap7_source_text(text)
write_windows_text(SNAP7-SOURCE.txt "${text}")

# The LGPL adds its permissions to the GPL, so both texts go with the library.
file(READ ${SNAP7_DIR}/gpl.txt gpl_text)
write_windows_text(gpl-3.0.txt "${gpl_text}")
list(TRANSFORM EXAMPLE_PROFILES PREPEND ${SOURCE_DIR}/examples/ OUTPUT_VARIABLE examples)
foreach(source ${SNAP7_DIR}/lgpl-3.0.txt ${examples} ${SOURCE_DIR}/examples/Ludmark.Ini)
  get_filename_component(name ${source} NAME)
  file(READ ${source} text)
  write_windows_text(${name} "${text}")
endforeach()

foreach(lookup ${LOOKUPS})
  file(READ ${here}/${lookup} text)
  write_windows_text(${lookup} "${text}")
endforeach()

file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip -- ${RELEASE_FILES}
  WORKING_DIRECTORY ${STAGE} COMMAND_ERROR_IS_FATAL ANY)

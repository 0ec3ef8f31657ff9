# Writes OrsolinBuildInfo.h from the project version and the revision of the
# source tree. Runs at every build, not only at configure time, so that a
# commit made since the last configure shows in the program's version; the
# header is rewritten only when its text changes, so nothing recompiles
# otherwise.
#
# Inputs: SOURCE_DIR, TEMPLATE, OUTPUT, VERSION, GIT_EXECUTABLE (may be empty),
# STAMP_OUTPUT (optional): the same values as CMake variables, for the macOS
# bundle's Info.plist.
set(ORSOLIN_VERSION "${VERSION}")
set(ORSOLIN_GIT_COMMIT "")
set(ORSOLIN_BUILD_NUMBER "1")

if(GIT_EXECUTABLE AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short HEAD
                  WORKING_DIRECTORY "${SOURCE_DIR}"
                  RESULT_VARIABLE revision_result
                  OUTPUT_VARIABLE revision
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-list --count HEAD
                  WORKING_DIRECTORY "${SOURCE_DIR}"
                  RESULT_VARIABLE count_result
                  OUTPUT_VARIABLE count
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  # Only well-formed answers get into a C++ string literal.
  if(revision_result EQUAL 0 AND revision MATCHES "^[0-9a-f]+$")
    set(ORSOLIN_GIT_COMMIT "${revision}")
  endif()
  if(count_result EQUAL 0 AND count MATCHES "^[0-9]+$")
    set(ORSOLIN_BUILD_NUMBER "${count}")
  endif()
endif()

configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
if(STAMP_OUTPUT)
  file(CONFIGURE OUTPUT "${STAMP_OUTPUT}" CONTENT [=[
set(ORSOLIN_STAMP_VERSION "@ORSOLIN_VERSION@")
set(ORSOLIN_STAMP_BUILD_NUMBER "@ORSOLIN_BUILD_NUMBER@")
set(ORSOLIN_STAMP_GIT_COMMIT "@ORSOLIN_GIT_COMMIT@")
]=] @ONLY)
endif()

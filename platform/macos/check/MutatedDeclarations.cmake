# Compiles one file of the back end against a copy of AppleDeclarations.h
# (or of another file, MUTATED: a header, or the compiled file itself) with
# one text changed, and passes only when the compile fails and names what was
# changed: the check must see a declaration that differs from what the back
# end relies on, even where a call would convert silently, a program name
# that collides with one of the frameworks' macros, and a name used where
# the SDK or the system it is compiled for may lack it.
#
#   cmake -DCHECKER=clang++ -DFLAGS="a|b|..." -DSOURCE_DIR=<tree> -DWORK_DIR=<dir>
#         -DFILE=<file to compile> -DFROM=<text> -DTO=<text> -DEXPECT=<regex>
#         [-DMUTATED=<file, from the tree's root>] -P MutatedDeclarations.cmake
foreach(name CHECKER FLAGS SOURCE_DIR WORK_DIR FILE FROM TO EXPECT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "${name} not given")
  endif()
endforeach()

if(DEFINED MUTATED)
  set(declarations ${MUTATED})
else()
  set(declarations platform/macos/check/AppleDeclarations.h)
endif()
file(READ ${SOURCE_DIR}/${declarations} text)
string(FIND "${text}" "${FROM}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "\"${FROM}\" is no longer in ${declarations}: the mutation needs updating")
endif()
string(REPLACE "${FROM}" "${TO}" mutated "${text}")
# The copy is found first: the tree's own header is reached through the
# same include path, searched after this one.
file(WRITE ${WORK_DIR}/${declarations} "${mutated}")

# A changed source file is compiled in its copy; its own includes are
# still found in the tree.
if(declarations STREQUAL FILE)
  set(compiled ${WORK_DIR}/${FILE})
else()
  set(compiled ${SOURCE_DIR}/${FILE})
endif()

string(REPLACE "|" ";" flags "${FLAGS}")
execute_process(COMMAND ${CHECKER} ${flags} -I${WORK_DIR} -I${SOURCE_DIR} ${compiled}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "\"${FROM}\" changed to \"${TO}\" still passes the check")
endif()
if(NOT output MATCHES "${EXPECT}")
  message(FATAL_ERROR "the check failed, but not on the change (expected \"${EXPECT}\"):\n${output}")
endif()
message(STATUS "refused as it should be:\n${output}")

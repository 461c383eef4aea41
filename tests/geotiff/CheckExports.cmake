# Checks that a built qvegeotiff library exports exactly the C entry points
# its header declares: nothing of C++, libtiff or libgeotiff leaks out, and
# no declared entry point is missing.
#   cmake -DNM=nm -DLIBRARY=libqvegeotiff.so -DHEADER=qvegeotiff.h -P CheckExports.cmake
foreach(var NM LIBRARY HEADER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckExports.cmake: -D${var}=... is required")
  endif()
endforeach()

file(READ "${HEADER}" header)
string(REGEX MATCHALL "QVEGEOTIFF_API[^;(]*[ *](qvegeotiff_[A-Za-z0-9_]+)[ ]*\\(" declarations "${header}")
set(declared)
foreach(declaration IN LISTS declarations)
  string(REGEX REPLACE ".*[ *](qvegeotiff_[A-Za-z0-9_]+)[ ]*\\($" "\\1" name "${declaration}")
  list(APPEND declared "${name}")
endforeach()
list(SORT declared)
if(NOT declared)
  message(FATAL_ERROR "no QVEGEOTIFF_API declarations found in ${HEADER}")
endif()

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

# One line a symbol: value, type letter, name.
string(REPLACE "\n" ";" lines "${listing}")
set(exported)
set(strangers)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ ]+)$")
    set(name "${CMAKE_MATCH_1}")
    # The sanitizer runtimes add their own registration symbols to an
    # instrumented library.
    if(name MATCHES "^__(asan|odr_asan|ubsan|sancov|lsan)")
      continue()
    endif()
    if(name MATCHES "^qvegeotiff_")
      list(APPEND exported "${name}")
    else()
      list(APPEND strangers "${name}")
    endif()
  endif()
endforeach()
list(SORT exported)

if(strangers)
  list(JOIN strangers "\n  " text)
  message(FATAL_ERROR "${LIBRARY} exports symbols outside its C interface:\n  ${text}")
endif()
if(NOT exported STREQUAL declared)
  list(JOIN declared " " want)
  list(JOIN exported " " have)
  message(FATAL_ERROR "${LIBRARY} exports\n  ${have}\nbut ${HEADER} declares\n  ${want}")
endif()
list(LENGTH exported count)
message(STATUS "${LIBRARY}: exactly the ${count} entry points of ${HEADER}")

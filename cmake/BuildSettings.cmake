# Values the program is built with. Tests pass their own values in code, never through these.
find_package(Git QUIET)
set(_tarvo_rev "0000000")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _git_rev
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _git_rc)
  if(_git_rc EQUAL 0 AND _git_rev MATCHES "^[0-9a-f]+$")
    set(_tarvo_rev "${_git_rev}")
  endif()
endif()
set(TARVO_BUILD_ID "${_tarvo_rev}" CACHE STRING "Short source revision stamped on every log record (7 lower-case hex)")
set(TARVO_VERSION "${PROJECT_VERSION}")

configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in
  ${CMAKE_BINARY_DIR}/generated/tarvo/build_settings.h @ONLY)
add_library(tarvo_build_settings INTERFACE)
target_include_directories(tarvo_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)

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

# Where the campus network's services are. The defaults are documentation-range placeholders; a
# deployment for a real campus sets its own values when configuring.
set(TARVO_PROBE_URL "http://192.0.2.1/" CACHE STRING
  "Network probe: a plain-HTTP URL with an IPv4 host and the root path")
set(TARVO_DORM_GATEWAY "192.0.2.2" CACHE STRING "IPv4 address of the dormitory-zone gateway")
set(TARVO_STAFF_PORTAL_HOST "portal.campus.invalid" CACHE STRING
  "Host name of the staff-zone portal (TLS name verified)")
set(TARVO_STAFF_PORTAL_ADDRESS "192.0.2.3" CACHE STRING
  "Fixed IPv4 address the staff-zone portal host name resolves to")
set(TARVO_RELEASE_HOST "releases.campus.invalid" CACHE STRING "Host serving the release feed")
set(TARVO_REPO_ACCOUNT "Dessa" CACHE STRING "Account that holds the program's repository")
set(TARVO_AUTHOR_HOST "author.campus.invalid" CACHE STRING "Host of the author's web pages")
set(TARVO_HOSTING_HOST "github.com" CACHE STRING
  "Host of the source-hosting service that holds the repository and its release pages")
set(TARVO_UPDATE_PUBLIC_KEY "" CACHE STRING
  "Ed25519 public key that signs releases, 64 hex digits; empty: no release verifies")

function(_tarvo_require name ok)
  if(NOT ok)
    message(FATAL_ERROR "${name} has an invalid value: '${${name}}'")
  endif()
endfunction()
foreach(_name TARVO_DORM_GATEWAY TARVO_STAFF_PORTAL_ADDRESS)
  set(_ok FALSE)
  if("${${_name}}" MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    set(_ok TRUE)
    foreach(_i 1 2 3 4)
      if(CMAKE_MATCH_${_i} GREATER 255 OR CMAKE_MATCH_${_i} MATCHES "^0.")
        set(_ok FALSE)
      endif()
    endforeach()
  endif()
  _tarvo_require(${_name} ${_ok})
endforeach()
foreach(_name TARVO_STAFF_PORTAL_HOST TARVO_RELEASE_HOST TARVO_AUTHOR_HOST TARVO_HOSTING_HOST)
  string(REGEX MATCH "^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$" _match "${${_name}}")
  _tarvo_require(${_name} "${_match}")
endforeach()
string(REGEX MATCH "^http://[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+(:[0-9]+)?/$" _match
  "${TARVO_PROBE_URL}")
_tarvo_require(TARVO_PROBE_URL "${_match}")
string(REGEX MATCH "^[A-Za-z0-9_.-]+$" _match "${TARVO_REPO_ACCOUNT}")
_tarvo_require(TARVO_REPO_ACCOUNT "${_match}")
string(LENGTH "${TARVO_UPDATE_PUBLIC_KEY}" _length)
if(_length EQUAL 0 OR (_length EQUAL 64 AND TARVO_UPDATE_PUBLIC_KEY MATCHES "^[0-9a-f]+$"))
  set(_ok TRUE)
else()
  set(_ok FALSE)
endif()
_tarvo_require(TARVO_UPDATE_PUBLIC_KEY ${_ok})

# The program itself always trusts the system's CA store; only the loopback test build sets one.
set(TARVO_TRUSTED_CA_FILE "")
configure_file(${CMAKE_SOURCE_DIR}/cmake/endpoint_settings.h.in
  ${CMAKE_BINARY_DIR}/generated/tarvo/endpoint_settings.h @ONLY)

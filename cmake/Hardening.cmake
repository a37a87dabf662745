# The protections a program that holds a password ships with: stack canaries, checked libc
# calls in optimised builds, a position-independent executable, and on ELF a read-only
# relocation table bound at start.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
# At the link too: mingw-w64 takes the canary's check from libssp.
add_link_options(-fstack-protector-strong)
if(NOT TARVO_SANITIZE AND NOT TARVO_FUZZ)
  # The sanitizers replace the same libc calls with their own checked ones.
  add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
endif()

if(WIN32)
  add_link_options(LINKER:--dynamicbase,--nxcompat,--high-entropy-va)
else()
  # Every symbol bound at start: the lazy binder saves the vector registers on the stack, and
  # those still hold whatever the last copy moved, the password included.
  add_link_options(LINKER:-z,relro,-z,now)
endif()

# The warnings every build asks for; CI turns them into errors with TARVO_WARNINGS_AS_ERRORS.
option(TARVO_WARNINGS_AS_ERRORS "Stop the build at the first warning (CI sets this)" OFF)

# -Wconversion catches a value narrowed without a cast; clang's also counts every change of
# signedness, which GCC leaves to -Wsign-conversion for C++, so both compilers agree here.
add_compile_options(-Wall -Wextra -Wconversion -Wno-sign-conversion -Wshadow)
if(TARVO_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12's flow analysis at -O2 reports std::optional and std::string internals and the
    # frames of Asio's coroutines, which pair their own operator new and delete, without a
    # fault behind them; these stay warnings.
    add_compile_options(-Wno-error=maybe-uninitialized -Wno-error=restrict
                        -Wno-error=mismatched-new-delete)
  endif()
endif()

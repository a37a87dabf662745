# Sanitizer builds: TARVO_SANITIZE lists -fsanitize= values ("address,undefined", "thread").
set(TARVO_SANITIZE "" CACHE STRING "Sanitizers the whole build is instrumented with")
if(TARVO_SANITIZE)
  add_compile_options(-fsanitize=${TARVO_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${TARVO_SANITIZE})
  if(TARVO_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Asio's fences, which ThreadSanitizer does not model; its locks and atomics it does.
    add_compile_options(-Wno-tsan)
  endif()
  if(TARVO_SANITIZE MATCHES "undefined")
    # A finding ends the test like a failed assertion instead of scrolling past.
    add_compile_options(-fno-sanitize-recover=undefined)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      # Clang 14 cannot emit its function-type check into coroutines.
      add_compile_options(-fno-sanitize=function)
    endif()
  endif()
endif()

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

# Tests that tear down a Qt Quick window get full allocation stacks: Qt is built without frame
# pointers, and only a full stack names the Qt frames that tests/sanitizers/lsan.supp matches.
# It is slow, so the timed QML tests keep the preset's fast stacks.
set(TARVO_QT_LEAK_TEST_ENVIRONMENT "")
if(TARVO_SANITIZE MATCHES "address")
  set(TARVO_QT_LEAK_TEST_ENVIRONMENT
    "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_init_order=1:fast_unwind_on_malloc=0")
endif()

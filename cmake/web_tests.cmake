# The unit tests of the WebAssembly build, run under node (CTest's emulator): GoogleTest built from
# Debian's sources for the target, one binary per module folder of tests/unit as in the native build.
# The test files that need a service of the operating system that the browser build has not are
# registered as disabled tests, with the reason; the rest run as they do natively.
set(AEROCALC_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${AEROCALC_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(STATUS "GoogleTest sources not found: the unit tests of the WebAssembly build are not built")
  return()
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${AEROCALC_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)
enable_testing()

# Why a test file does not run here.
set(aerocalc_needs_iconv "the locale's 8-bit character sets (iconv and the system's locales), which the browser build leaves out")
set(aerocalc_needs_terminfo "the terminal capabilities of the terminfo library, which the browser build leaves out")
set(aerocalc_needs_processes "child processes, signals or the terminal's descriptors, which a WebAssembly module has not")
set(aerocalc_needs_threads "threads, which this build of the module has not")
set(aerocalc_web_skipped
    platform/charset_test.cpp ${aerocalc_needs_iconv}
    platform/terminal_render_test.cpp ${aerocalc_needs_terminfo}
    platform/key_decoder_test.cpp ${aerocalc_needs_terminfo}
    platform/keyboard_test.cpp "the keyboard of a terminal read through pipes and poll, which the browser's keyboard replaces"
    platform/signals_test.cpp ${aerocalc_needs_processes}
    platform/std_streams_test.cpp ${aerocalc_needs_processes}
    platform/helper_threads_test.cpp ${aerocalc_needs_threads}
    app/start_up_test.cpp ${aerocalc_needs_processes})

# Single tests that spread their work over threads (the module is built without them).
set(console_thread_tests "NumberTextReference.Agrees*:RoundTrip.EverySampledSingleReadsBackToTheSameBits")
set(arith_thread_tests "SingleDigitsDirect.SameDigitsAsTheSteps")

set(runtime_libraries aerocalc_calc)
set(arith_libraries aerocalc_calc)
set(console_libraries aerocalc_console)
set(platform_libraries aerocalc_platform)

file(GLOB unit_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/tests/unit/*)
foreach(dir ${unit_dirs})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(module ${dir} NAME)
  file(GLOB module_tests CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(kept)
  foreach(test ${module_tests})
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR}/tests/unit ${test})
    list(FIND aerocalc_web_skipped ${name} at)
    if(at EQUAL -1)
      list(APPEND kept ${test})
    else()
      math(EXPR reason_at "${at} + 1")
      list(GET aerocalc_web_skipped ${reason_at} reason)
      string(MAKE_C_IDENTIFIER ${name} test_name)
      add_test(NAME web_skipped_${test_name} COMMAND ${CMAKE_COMMAND} -E echo "${name}: needs ${reason}")
      set_tests_properties(web_skipped_${test_name} PROPERTIES DISABLED TRUE LABELS needs-os-service)
    endif()
  endforeach()
  if(NOT kept)
    continue()
  endif()
  add_executable(${module}_tests ${kept} ${${module}_extra_sources})
  set(filter "*")
  if(DEFINED ${module}_thread_tests)
    set(filter "-${${module}_thread_tests}")
    string(MAKE_C_IDENTIFIER ${${module}_thread_tests} test_name)
    add_test(NAME web_skipped_${test_name} COMMAND ${CMAKE_COMMAND} -E echo "${${module}_thread_tests}: needs ${aerocalc_needs_threads}")
    set_tests_properties(web_skipped_${test_name} PROPERTIES DISABLED TRUE LABELS needs-os-service)
  endif()
  target_link_libraries(${module}_tests PRIVATE ${${module}_libraries} aerocalc_warnings GTest::gtest GTest::gtest_main)
  target_compile_definitions(${module}_tests PRIVATE AEROCALC_EXHAUSTIVE=0 AEROCALC_STATIC_CROSS=1)
  # The tests index vectors with 64-bit counters, which wasm32's 32-bit sizes take with a warning
  # (after the warning flags of the project, as the options of the sources come last).
  target_compile_options(${module}_tests PRIVATE -include ${PROJECT_SOURCE_DIR}/cmake/web/bit_cast.h)
  set_source_files_properties(${kept} PROPERTIES COMPILE_OPTIONS -Wno-shorten-64-to-32)
  # Compiled at once: node's own fetch takes no file paths (the runtime's asynchronous loading
  # tries it first).
  target_link_options(${module}_tests PRIVATE -sALLOW_MEMORY_GROWTH=1 -sNODERAWFS=1 -sEXIT_RUNTIME=1
                                              -sWASM_ASYNC_COMPILATION=0)
  gtest_discover_tests(${module}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER ${filter}
                       PROPERTIES TIMEOUT 1200)
endforeach()

# The WebAssembly build for the browser and node (emscripten's toolchain file): the software unit,
# the folders runtime to calc and app's start-up as everywhere, and src/browser as the platform,
# wired in by the build's own main (app/browser_main.cpp, app/browser_platform.cpp): the page's terminal
# widget for the display and the keyboard, or standard input and output as streams. Of src/platform
# only the sources that touch no operating-system service are linked (the key decoder, the PC
# character set, the renderer, the xterm family's sequences, the standard streams); the rest (the
# terminal, its terminfo capabilities, the locale's character set, signals) has its browser
# counterpart in src/browser.
#
# Produces, in the build folder, aerocalc.js and aerocalc.wasm (`node aerocalc.js < in > out`), and
# the folder site/ that any static web server serves: index.html, the page's scripts, the program,
# and the terminal widget taken from node_modules (npm ci, package-lock.json).
if(NOT AEROCALC_WITHOUT_X87)
  message(FATAL_ERROR "The WebAssembly build has the software unit alone: configure with -DAEROCALC_WITHOUT_X87=ON")
endif()

set(aerocalc_portable_platform_sources
    ${PROJECT_SOURCE_DIR}/src/platform/cp437.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/key_decoder.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/std_streams.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/terminal_render.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/xterm_caps.cpp)
set_property(TARGET aerocalc_platform PROPERTY SOURCES ${aerocalc_portable_platform_sources})

aerocalc_folder_library(browser aerocalc_platform aerocalc_console aerocalc_arith aerocalc_runtime)
aerocalc_folder_library(app aerocalc_calc aerocalc_console aerocalc_arith aerocalc_runtime)

# The run time's errors and the end of the run are C++ exceptions: caught, as everywhere.
target_compile_options(aerocalc_options INTERFACE -fexceptions)
target_link_options(aerocalc_options INTERFACE -fexceptions)
# Link-time optimisation, as the release builds have it elsewhere (CMake's check does not find it
# for this toolchain): 1 M passes under node take about 9% less time.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  target_compile_options(aerocalc_options INTERFACE -flto)
  target_link_options(aerocalc_options INTERFACE -flto)
endif()

# The build's own main wires the browser's platform into start-up (app/browser_platform.cpp).
add_executable(aerocalc src/app/browser_main.cpp src/app/command_line.cpp src/app/browser_platform.cpp)
target_link_libraries(aerocalc PRIVATE aerocalc_app aerocalc_browser aerocalc_platform aerocalc_warnings)
target_compile_definitions(aerocalc PRIVATE AEROCALC_VERSION="${PROJECT_VERSION}")
set(aerocalc_host_js ${PROJECT_SOURCE_DIR}/src/browser/host.js)
set(aerocalc_node_js ${PROJECT_SOURCE_DIR}/src/browser/run-on-node.js)
# One module for the page, its batch worker and node. The key wait is the one asynchronous import
# (Asyncify); the run's end returns from main and ends the runtime, which tells the host. Only the
# functions that can be on the stack during the wait are made to unwind and rewind
# (asyncify-functions.json; a function missing there stops the page at its first wait, which the
# browser tests show): the rest, the whole of the batch path, runs as it is compiled.
set(aerocalc_asyncify_list ${PROJECT_SOURCE_DIR}/src/browser/asyncify-functions.json)
target_link_options(aerocalc PRIVATE
  -sMODULARIZE=1 -sEXPORT_NAME=createAerocalc -sENVIRONMENT=web,worker,node
  -sASYNCIFY=1 -sASYNCIFY_ONLY=@${aerocalc_asyncify_list} -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16777216
  -sEXPORTED_FUNCTIONS=_main,_aerocalcKeyBuffer,_aerocalcKeyBytes,_aerocalcKey,_aerocalcResize
  "SHELL:--pre-js ${aerocalc_host_js}" "SHELL:--extern-post-js ${aerocalc_node_js}")
set_property(TARGET aerocalc APPEND PROPERTY LINK_DEPENDS ${aerocalc_host_js} ${aerocalc_node_js}
                                                         ${aerocalc_asyncify_list})

# The page's folder: the page, the program and the terminal widget of the npm packages (their
# versions pinned by package-lock.json; `npm ci` puts them in node_modules).
set(AEROCALC_NODE_MODULES ${PROJECT_SOURCE_DIR}/node_modules CACHE PATH "The npm packages of package-lock.json (npm ci)")
set(aerocalc_widget_files
    ${AEROCALC_NODE_MODULES}/@xterm/xterm/lib/xterm.js
    ${AEROCALC_NODE_MODULES}/@xterm/xterm/css/xterm.css
    ${AEROCALC_NODE_MODULES}/@xterm/addon-fit/lib/addon-fit.js)
foreach(file ${aerocalc_widget_files})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: run `npm ci` at the top of the source tree first")
  endif()
endforeach()
file(GLOB aerocalc_page_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*)
set(aerocalc_site ${PROJECT_BINARY_DIR}/site)
add_custom_command(
  OUTPUT ${aerocalc_site}/aerocalc.js ${aerocalc_site}/aerocalc.wasm
  COMMAND ${CMAKE_COMMAND} -E make_directory ${aerocalc_site}/vendor
  COMMAND ${CMAKE_COMMAND} -E copy ${aerocalc_page_files} ${aerocalc_site}/
  COMMAND ${CMAKE_COMMAND} -E copy ${aerocalc_widget_files} ${aerocalc_site}/vendor/
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:aerocalc>/aerocalc.js $<TARGET_FILE_DIR:aerocalc>/aerocalc.wasm
          ${aerocalc_site}/
  DEPENDS aerocalc ${aerocalc_page_files} ${aerocalc_widget_files}
  COMMENT "The page's folder: ${aerocalc_site}")
add_custom_target(aerocalc_site ALL DEPENDS ${aerocalc_site}/aerocalc.js ${aerocalc_site}/aerocalc.wasm)

if(AEROCALC_TESTS)
  include(cmake/web_tests.cmake)
endif()

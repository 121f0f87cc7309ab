# With emscripten's toolchain: the WebAssembly module and the site in
# site/ of this build folder (just files: any static server serves them),
# and the browser tests.

set(MIRD_WEB_SITE_DIR ${CMAKE_CURRENT_BINARY_DIR}/site)
# emcc runs Node scripts that need Debian's acorn, which Node does not
# look for by itself.
set(MIRD_WEB_NODE_PATH /usr/share/nodejs CACHE PATH "Where Node finds the modules emcc needs")
set(MIRD_WEB_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${MIRD_WEB_NODE_PATH})

# The module: mird_web.js (an ES module exporting createMirdModule) and
# mird_web.wasm, loaded by the worker, in `folder`, with a memory that grows
# up to `memory` (emscripten's MAXIMUM_MEMORY). The decoder leaves through
# an exception when the input runs out, so exceptions are on throughout
# (without them a cut stream hangs instead of giving MIRD_NO_INPUT); a
# failed allocation throws std::bad_alloc (with memory growth on, malloc
# returns null rather than aborting).
function(mird_web_module target folder memory)
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/module_exports.cpp)
  mird_cxx_target(${target})
  target_link_libraries(${target} PRIVATE mird_web_analysis)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME mird_web
    SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${folder}
    CXX_LINKER_LAUNCHER "${MIRD_WEB_LINKER_LAUNCHER}")
  target_link_options(${target} PRIVATE
    -fexceptions
    -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createMirdModule
    -sENVIRONMENT=worker
    -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=${memory}
    -sFILESYSTEM=0
    -sEXPORTED_RUNTIME_METHODS=UTF8ToString)
endfunction()
mird_web_module(mird_web_module ${MIRD_WEB_SITE_DIR}/js 4GB)

# The page's own files, copied as they are.
set(MIRD_WEB_SITE_FILES
  index.html
  style.css
  js/main.js
  js/loader.js
  js/decode_client.js
  js/worker.js
  js/stream_model.js
  js/format.js
  js/thermal.js
  js/streams.js
  js/overview.js
  js/block_detail.js
  js/data_view.js
  js/histograms.js
  js/block_table.js
  js/virtual_rows.js
  js/failure.js
  js/verdicts.js)
set(MIRD_WEB_SITE_OUTPUTS)
foreach(file ${MIRD_WEB_SITE_FILES})
  add_custom_command(OUTPUT ${MIRD_WEB_SITE_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/site/${file}
            ${MIRD_WEB_SITE_DIR}/${file}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/site/${file}
    COMMENT "site: ${file}" VERBATIM)
  list(APPEND MIRD_WEB_SITE_OUTPUTS ${MIRD_WEB_SITE_DIR}/${file})
endforeach()
add_custom_target(mird_web_site ALL DEPENDS ${MIRD_WEB_SITE_OUTPUTS} mird_web_module)

if(BUILD_TESTING)
  include(browser_tests.cmake)
endif()

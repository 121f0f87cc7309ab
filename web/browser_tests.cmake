# The browser tests: Node's test runner drives Debian's Chromium through
# puppeteer-core over the site served on 127.0.0.1, and compares what the
# page shows with the records of `mird-inspect --json` on the same files.
# The test files and the npm packages (pinned in package-lock.json) live in
# this build folder.

# mird-inspect is a native program. Unless MIRD_WEB_INSPECT names one, this
# build makes its own with the host's compiler, in native/.
set(MIRD_WEB_INSPECT "" CACHE FILEPATH
    "mird-inspect for the browser tests to compare the page with (empty: build one)")
set(MIRD_WEB_HOST_CXX c++ CACHE STRING "The host's C++ compiler, for the native mird-inspect")
set(MIRD_WEB_CHROMIUM /usr/bin/chromium CACHE FILEPATH "The browser the tests drive")
set(MIRD_WEB_TEST_INSPECT ${MIRD_WEB_INSPECT})
if(NOT MIRD_WEB_INSPECT)
  include(ExternalProject)
  # Make's own command shares this build's jobs.
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(MIRD_WEB_NATIVE_BUILD $(MAKE) mird-inspect)
  else()
    set(MIRD_WEB_NATIVE_BUILD ${CMAKE_COMMAND} --build <BINARY_DIR> --target mird-inspect)
  endif()
  ExternalProject_Add(mird_native_inspect
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/native
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${MIRD_WEB_HOST_CXX}
               -DBUILD_TESTING=OFF -DMIRD_WEB=OFF -DMIRD_INSTALL=OFF
    BUILD_COMMAND ${MIRD_WEB_NATIVE_BUILD}
    INSTALL_COMMAND ""
    # Its sources are this project's: let its own build decide what is stale.
    BUILD_ALWAYS ON)
  set(MIRD_WEB_TEST_INSPECT ${CMAKE_CURRENT_BINARY_DIR}/native/mird-inspect)
endif()
# The same module with a memory of 64 MB, which the tests put in a copy of
# the site to see the page run out of memory.
set(MIRD_WEB_SMALL_MODULE_DIR ${CMAKE_CURRENT_BINARY_DIR}/small-memory-module)
mird_web_module(mird_web_small_module ${MIRD_WEB_SMALL_MODULE_DIR} 64MB)

find_program(MIRD_NPM npm REQUIRED)
find_program(MIRD_NODE node REQUIRED)

set(MIRD_WEB_TEST_FILES
  test/page.test.mjs
  test/use.test.mjs
  test/inspect_records.mjs
  test/fixtures.mjs
  test/browser.mjs
  test/static_server.mjs)
set(MIRD_WEB_TEST_OUTPUTS)
foreach(file ${MIRD_WEB_TEST_FILES} package.json package-lock.json)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${file}
            ${CMAKE_CURRENT_BINARY_DIR}/${file}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${file}
    COMMENT "browser tests: ${file}" VERBATIM)
  list(APPEND MIRD_WEB_TEST_OUTPUTS ${CMAKE_CURRENT_BINARY_DIR}/${file})
endforeach()
# npm ci installs exactly the lockfile's packages; puppeteer-core downloads
# no browser.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/node_modules/.package-lock.json
  COMMAND ${MIRD_NPM} ci --no-audit --no-fund --prefer-offline
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/package.json ${CMAKE_CURRENT_BINARY_DIR}/package-lock.json
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  COMMENT "browser tests: npm ci" VERBATIM)
add_custom_target(mird_web_browser_tests ALL
  DEPENDS ${MIRD_WEB_TEST_OUTPUTS} ${CMAKE_CURRENT_BINARY_DIR}/node_modules/.package-lock.json
          mird_web_site mird_web_small_module)
if(TARGET mird_native_inspect)
  add_dependencies(mird_web_browser_tests mird_native_inspect)
endif()

foreach(suite page use)
add_test(NAME web_${suite} COMMAND ${MIRD_NODE} --test --test-reporter=tap
         ${CMAKE_CURRENT_BINARY_DIR}/test/${suite}.test.mjs)
set_tests_properties(web_${suite} PROPERTIES
  LABELS browser
  TIMEOUT 600
  ENVIRONMENT "MIRD_WEB_SITE=${MIRD_WEB_SITE_DIR};MIRD_WEB_INSPECT=${MIRD_WEB_TEST_INSPECT};MIRD_WEB_CHROMIUM=${MIRD_WEB_CHROMIUM};MIRD_WEB_OUT=${CMAKE_CURRENT_BINARY_DIR}/test-output;MIRD_WEB_SOURCE_DIR=${PROJECT_SOURCE_DIR};MIRD_WEB_SMALL_MODULE=${MIRD_WEB_SMALL_MODULE_DIR}")
endforeach()

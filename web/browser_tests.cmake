# The browser tests: Node's test runner drives Debian's Chromium through
# puppeteer-core over the site served on 127.0.0.1, and compares what the
# page shows with the records of MIRD_WEB_INSPECT (`mird-inspect`, or the
# stand-in until it exists) on the same files. The test files and the npm
# packages (pinned in package-lock.json) live in this build folder.

set(MIRD_WEB_INSPECT ${CMAKE_CURRENT_BINARY_DIR}/mird-web-records CACHE FILEPATH
    "Program whose `--json FILE` records the browser tests compare the page with")
set(MIRD_WEB_CHROMIUM /usr/bin/chromium CACHE FILEPATH "The browser the tests drive")
find_program(MIRD_NPM npm REQUIRED)
find_program(MIRD_NODE node REQUIRED)

set(MIRD_WEB_TEST_FILES
  test/page.test.mjs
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
          mird_web_site mird-web-records)

add_test(NAME web_page COMMAND ${MIRD_NODE} --test --test-reporter=spec
         ${CMAKE_CURRENT_BINARY_DIR}/test/page.test.mjs)
set_tests_properties(web_page PROPERTIES
  LABELS browser
  TIMEOUT 600
  ENVIRONMENT "MIRD_WEB_SITE=${MIRD_WEB_SITE_DIR};MIRD_WEB_INSPECT=${MIRD_WEB_INSPECT};MIRD_WEB_CHROMIUM=${MIRD_WEB_CHROMIUM};MIRD_WEB_OUT=${CMAKE_CURRENT_BINARY_DIR}/test-output")

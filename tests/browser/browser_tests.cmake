# Real-browser tests: Debian's chromium, driven by playwright-core from web-tests/, opens
# the pages that the program serves.
find_program(VELORIN_NODE node)
if(NOT VELORIN_NODE OR NOT EXISTS /usr/bin/chromium
   OR NOT EXISTS ${PROJECT_SOURCE_DIR}/web-tests/node_modules/playwright-core)
  message(FATAL_ERROR "The browser tests need node, /usr/bin/chromium and playwright-core: run "
                      "scripts/install-deps.sh, or configure with -DVELORIN_BROWSER_TESTS=OFF")
endif()

# The program's bridge and commands plus a test-only command that calls a page function.
add_executable(velorin_browser_harness ${CMAKE_CURRENT_LIST_DIR}/bridge_harness.cpp)
target_link_libraries(velorin_browser_harness PRIVATE velorin_core velorin_warnings)
target_compile_definitions(velorin_browser_harness PRIVATE
  VELORIN_WEB_FOLDER="$<TARGET_FILE_DIR:velorin>/web")
add_dependencies(velorin_browser_harness velorin_web)

add_test(NAME browser.start_page
  COMMAND ${VELORIN_NODE} ${PROJECT_SOURCE_DIR}/web-tests/start_page.test.mjs
          $<TARGET_FILE:velorin> $<TARGET_FILE:velorin_browser_harness> ${PROJECT_BINARY_DIR}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web-tests)
set_tests_properties(browser.start_page PROPERTIES TIMEOUT 120 LABELS browser)

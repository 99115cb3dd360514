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
target_link_libraries(velorin_browser_harness PRIVATE velorin_app velorin_warnings)
target_compile_definitions(velorin_browser_harness PRIVATE
  VELORIN_WEB_FOLDER="$<TARGET_FILE_DIR:velorin>/web")
add_dependencies(velorin_browser_harness velorin_web)


# A small Twitch world (the fake services, images and gated chat replays) that the page
# tests point the real program at.
add_executable(velorin_fake_twitch_world ${CMAKE_CURRENT_LIST_DIR}/fake_twitch_world.cpp)
target_link_libraries(velorin_fake_twitch_world PRIVATE velorin_sandbox velorin_warnings)

# Screenshots of every page go to this folder, for a reviewer to look at.
set(VELORIN_SCREENSHOTS ${PROJECT_BINARY_DIR}/screenshots)

add_test(NAME browser.start_page
  COMMAND ${VELORIN_NODE} ${PROJECT_SOURCE_DIR}/web-tests/start_page.test.mjs
          $<TARGET_FILE:velorin> $<TARGET_FILE:velorin_browser_harness> ${VELORIN_SCREENSHOTS}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web-tests)
set_tests_properties(browser.start_page PROPERTIES TIMEOUT 120 LABELS browser)

add_test(NAME browser.bridge_channel
  COMMAND ${VELORIN_NODE} ${PROJECT_SOURCE_DIR}/web-tests/bridge_channel.test.mjs
          $<TARGET_FILE:velorin_browser_harness> ${VELORIN_SCREENSHOTS}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web-tests)
set_tests_properties(browser.bridge_channel PROPERTIES TIMEOUT 120 LABELS browser)

foreach(journey new_user error_paths results_pages chat_file home_page channel_page page_frame analyses_page)
  add_test(NAME browser.${journey}
    COMMAND ${VELORIN_NODE} ${PROJECT_SOURCE_DIR}/web-tests/${journey}.test.mjs
            $<TARGET_FILE:velorin> $<TARGET_FILE:velorin_fake_twitch_world> ${VELORIN_SCREENSHOTS}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web-tests)
  set_tests_properties(browser.${journey} PROPERTIES TIMEOUT 180 LABELS browser)
endforeach()

# The sandbox: the program started with --sandbox, and the world's script to check it by.
add_executable(velorin_sandbox_script ${CMAKE_CURRENT_LIST_DIR}/sandbox_script.cpp)
target_link_libraries(velorin_sandbox_script PRIVATE velorin_sandbox velorin_warnings)

add_test(NAME browser.sandbox_journey
  COMMAND ${VELORIN_NODE} ${PROJECT_SOURCE_DIR}/web-tests/sandbox_journey.test.mjs
          $<TARGET_FILE:velorin> $<TARGET_FILE:velorin_sandbox_script> ${VELORIN_SCREENSHOTS}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web-tests)
set_tests_properties(browser.sandbox_journey PROPERTIES TIMEOUT 180 LABELS browser)

add_test(NAME browser.refused_replay
  COMMAND ${VELORIN_NODE} ${PROJECT_SOURCE_DIR}/web-tests/refused_replay.test.mjs
          $<TARGET_FILE:velorin> $<TARGET_FILE:velorin_sandbox_script> ${VELORIN_SCREENSHOTS}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web-tests)
set_tests_properties(browser.refused_replay PROPERTIES TIMEOUT 180 LABELS browser)

add_test(NAME browser.sandbox_welcome
  COMMAND ${VELORIN_NODE} ${PROJECT_SOURCE_DIR}/web-tests/sandbox_welcome.test.mjs
          $<TARGET_FILE:velorin> $<TARGET_FILE:velorin_sandbox_script> ${VELORIN_SCREENSHOTS}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web-tests)
set_tests_properties(browser.sandbox_welcome PROPERTIES TIMEOUT 180 LABELS browser)

# The live chat as a user follows it: the sandbox's live stream, run five times faster.
add_test(NAME browser.live_page
  COMMAND ${VELORIN_NODE} ${PROJECT_SOURCE_DIR}/web-tests/live_page.test.mjs
          $<TARGET_FILE:velorin> $<TARGET_FILE:velorin_sandbox_script> ${VELORIN_SCREENSHOTS}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web-tests)
set_tests_properties(browser.live_page PROPERTIES TIMEOUT 240 LABELS browser)

# Every test of the test command, for ctest: the C++ tests of tests/ (each folder calls
# vantry_discover_tests), the stages of scripts/test.d and the checks (vantry_stage, listed at the
# end), and the fixtures they share: a PostgreSQL cluster in build/test-pg and the page built once
# with the run's secret and keys. ctest starts a fixture before the first test that needs it and stops
# it after the last, also when only one test is chosen (ctest -R e2e-chat).
# Labels: unit, server (C++ and Node tests against the real server and PostgreSQL), e2e (Chromium),
# window (the desktop window under Xvfb), fuzz, check (types, lint, layout).

# The cluster's port, from VANTRY_TEST_PG_PORT when first configured: one of its own per checkout
# when several share the machine.
if(DEFINED ENV{VANTRY_TEST_PG_PORT})
  set(vantry_pg_port_default $ENV{VANTRY_TEST_PG_PORT})
else()
  set(vantry_pg_port_default 55440)
endif()
set(VANTRY_TEST_PG_PORT ${vantry_pg_port_default} CACHE STRING "Port of the tests' PostgreSQL cluster (build/test-pg)")
set(vantry_test_pg_dir ${CMAKE_BINARY_DIR}/test-pg)
set(vantry_test_pg_url "postgresql://postgres@/postgres?host=${vantry_test_pg_dir}/run&port=${VANTRY_TEST_PG_PORT}")
set(vantry_test_run_file ${CMAKE_BINARY_DIR}/test-site/run.env)
set(vantry_fixture ${PROJECT_SOURCE_DIR}/scripts/lib/test-fixture.sh)

add_test(NAME fixture-pg COMMAND bash ${vantry_fixture} pg-start ${vantry_test_pg_dir} ${VANTRY_TEST_PG_PORT})
add_test(NAME fixture-pg-stop COMMAND bash ${vantry_fixture} pg-stop ${vantry_test_pg_dir})
add_test(NAME fixture-page COMMAND bash ${vantry_fixture} page ${vantry_test_run_file} $<TARGET_FILE:vantry-server>)
add_test(NAME fixture-page-clean COMMAND bash ${vantry_fixture} page-clean ${vantry_test_run_file})
set_tests_properties(fixture-pg PROPERTIES FIXTURES_SETUP pg LABELS fixture TIMEOUT 120)
set_tests_properties(fixture-pg-stop PROPERTIES FIXTURES_CLEANUP pg LABELS fixture TIMEOUT 120)
set_tests_properties(fixture-page PROPERTIES FIXTURES_SETUP page LABELS fixture TIMEOUT 600 PROCESSORS 2)
set_tests_properties(fixture-page-clean PROPERTIES FIXTURES_CLEANUP page LABELS fixture)

# vantry_test_needs(TEST LABELS label… [PG] [PAGE] [WINDOW]): PG the cluster (its address in
# VANTRY_TEST_PG_URL), PAGE the page build, WINDOW the machine to itself (the window stages time their
# typing against what the window draws).
function(vantry_test_needs name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PG;PAGE;WINDOW" "" "LABELS")
  set_property(TEST ${name} PROPERTY LABELS ${arg_LABELS})
  if(arg_PG)
    set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED pg)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "VANTRY_TEST_PG_URL=${vantry_test_pg_url}")
  endif()
  if(arg_PAGE)
    set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED page)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "VANTRY_TEST_RUN_FILE=${vantry_test_run_file}")
  endif()
  if(arg_WINDOW)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE RESOURCE_LOCK window)
  endif()
endfunction()

# vantry_discover_tests(TARGET LABELS label [PG]): each gtest case of TARGET is a test of its own
# (ctest -R 'RealtimeFeed\.' runs one suite); a GTEST_SKIP shows as skipped.
function(vantry_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PG" "LABELS" "")
  set(props LABELS ${arg_LABELS} TIMEOUT 600)
  if(arg_PG)
    list(APPEND props FIXTURES_REQUIRED pg ENVIRONMENT "VANTRY_TEST_PG_URL=${vantry_test_pg_url}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30 PROPERTIES ${props})
  # Tests that the folder adds with add_test take their needs (vantry_test_properties) once it is read.
  get_property(armed DIRECTORY PROPERTY VANTRY_PLAIN_TESTS_ARMED)
  if(NOT armed)
    set_property(DIRECTORY PROPERTY VANTRY_PLAIN_TESTS_ARMED TRUE)
    cmake_language(DEFER CALL vantry_apply_test_properties)
  endif()
endfunction()

# vantry_test_properties(NAME LABELS label… [PG] [WINDOW]): what a test that a folder of tests/ makes
# with add_test needs.
function(vantry_test_properties name)
  set_property(GLOBAL APPEND PROPERTY VANTRY_PLAIN_TESTS ${name})
  set_property(GLOBAL PROPERTY VANTRY_PLAIN_TEST_${name} ${ARGN})
endfunction()

function(vantry_apply_test_properties)
  get_property(here DIRECTORY PROPERTY TESTS)
  get_property(known GLOBAL PROPERTY VANTRY_PLAIN_TESTS)
  foreach(name IN LISTS here)
    if(name IN_LIST known)
      get_property(needs GLOBAL PROPERTY VANTRY_PLAIN_TEST_${name})
      vantry_test_needs(${name} ${needs})
    endif()
  endforeach()
endfunction()

# vantry_stage(NAME COMMAND… LABELS label… [PG] [PAGE] [WINDOW] [FIRST]): a stage or check, run by
# scripts/lib/run-test.sh from the checkout (a script.sh runs with bash). Exit 77 is a skip. A stage
# takes two of ctest's -j slots, so that about four run beside the C++ tests; FIRST starts it ahead
# of the others (the stages that build a folder of their own).
function(vantry_stage name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PG;PAGE;WINDOW;FIRST" "" "LABELS")
  set(command ${arg_UNPARSED_ARGUMENTS})
  list(GET command 0 first_word)
  if(first_word MATCHES "\\.sh$")
    list(PREPEND command bash)
  endif()
  add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/lib/run-test.sh ${name} ${command}
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set(needs "")
  foreach(flag PG PAGE WINDOW)
    if(arg_${flag})
      list(APPEND needs ${flag})
    endif()
  endforeach()
  vantry_test_needs(${name} LABELS ${arg_LABELS} ${needs})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1500 PROCESSORS 2)
  if(arg_FIRST)
    set_tests_properties(${name} PROPERTIES COST 10000)
  endif()
endfunction()

vantry_test_properties(SchemaSql.MatchesTheMigrations LABELS server PG)
vantry_test_properties(asset_generator_without_build_folder LABELS unit)
vantry_test_properties(native_window LABELS window WINDOW)

vantry_stage(module-lists scripts/test.d/25-module-lists.sh LABELS server FIRST)
vantry_stage(fuzz scripts/test.d/35-fuzz.sh LABELS fuzz FIRST)
vantry_stage(server scripts/test.d/30-server.sh LABELS server PG)
vantry_stage(server-pair scripts/test.d/35-server-pair.sh LABELS server PG)
vantry_stage(browser scripts/test.d/40-browser.sh LABELS e2e PG PAGE)
vantry_stage(e2e-auth scripts/test.d/60-e2e-auth.sh LABELS e2e PG PAGE)
vantry_stage(e2e-store scripts/test.d/70-e2e-store.sh LABELS e2e PG PAGE)
vantry_stage(e2e-friends scripts/test.d/72-e2e-friends.sh LABELS e2e PG PAGE)
vantry_stage(e2e-groups scripts/test.d/72-e2e-groups.sh LABELS e2e PG PAGE)
vantry_stage(e2e-plans scripts/test.d/72-e2e-plans.sh LABELS e2e PG PAGE)
vantry_stage(e2e-profile scripts/test.d/72-e2e-profile.sh LABELS e2e PG PAGE)
vantry_stage(e2e-lists scripts/test.d/74-e2e-lists.sh LABELS e2e PG PAGE)
vantry_stage(e2e-platform scripts/test.d/75-e2e-platform.sh LABELS e2e PG PAGE)
vantry_stage(e2e-chat scripts/test.d/76-e2e-chat.sh LABELS e2e PG PAGE)
vantry_stage(e2e-help scripts/test.d/77-e2e-help.sh LABELS e2e window PG PAGE WINDOW)
vantry_stage(e2e-notifications scripts/test.d/72-notifications.sh LABELS e2e window PG PAGE WINDOW)
vantry_stage(window-auth scripts/test.d/65-window-auth.sh LABELS window PG PAGE WINDOW)
vantry_stage(window-profile scripts/test.d/77-window-profile.sh LABELS window PG PAGE WINDOW)
vantry_stage(typecheck npm run --silent typecheck LABELS check)
vantry_stage(lint npm run --silent lint LABELS check)
vantry_stage(format scripts/format.sh --check LABELS check)
vantry_stage(include-rule scripts/test.d/12-include-rule.sh LABELS check)
vantry_stage(migrations-landed scripts/test.d/12-migrations-landed.sh LABELS check)
vantry_stage(web-unit npx vitest run --config web/vite.config.ts LABELS unit)

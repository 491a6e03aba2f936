# Helpers shared by every folder's CMakeLists.txt.

add_compile_options(-Wall -Wextra)

include(GNUInstallDirs)
# Where `cmake --install` puts the Windows programs and the language libraries.
set(QUORVIN_WIN_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/quorvin/win)

if(WIN32)
  if(QUORVIN_TESTS)
    # GoogleTest from Debian's sources, cross-compiled (about 20 s, once).
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
else()
  if(QUORVIN_TESTS)
    find_package(GTest REQUIRED)
    find_package(benchmark QUIET)
  endif()
  # The host tools (setuppack, dcl, mvarc) read their command lines with CLI11: no tools
  # without it, so the build stops here rather than leaving them out.
  find_package(CLI11 CONFIG QUIET)
  if(NOT CLI11_FOUND)
    message(FATAL_ERROR "CLI11 not found; the host tools setuppack, dcl and mvarc need it. "
                        "Install the package libcli11-dev (scripts/install-packages does).")
  endif()
endif()
if(QUORVIN_TESTS)
  include(GoogleTest)
endif()

# A Windows program that ships: out/win/, installed (component win) in share/quorvin/win
# without execute bits, since Linux does not run it (Wine needs no bits to).
function(quorvin_deliver_win target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${QUORVIN_OUT}/win
    LIBRARY_OUTPUT_DIRECTORY ${QUORVIN_OUT}/win)
  install(FILES $<TARGET_FILE:${target}> DESTINATION ${QUORVIN_WIN_INSTALL_DIR} COMPONENT win)
endfunction()

# A host tool: out/bin/, installed (component tools) in bin.
function(quorvin_deliver_host target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUORVIN_OUT}/bin)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endfunction()

# A resource-only DLL built from one .rc file (no code, no imports). Its image base is the
# linker's fixed default: the automatic one derives from the output path, so the same DLL built
# in another folder would differ.
function(quorvin_resource_dll target rcfile)
  add_library(${target} SHARED ${rcfile})
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C PREFIX "")
  target_link_options(${target} PRIVATE -nostdlib -Wl,-e,0 -s -Wl,--disable-auto-image-base)
endfunction()

# quorvin_add_gtest(name SOURCES ... [LIBS ...] [ARGS ...])
# Natively every test case becomes a CTest test. A Windows test program runs once, whole,
# in one Wine prefix (a prefix per test case would cost a prefix copy each).
function(quorvin_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  if(WIN32)
    add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
    set_tests_properties(${name} PROPERTIES LABELS wine)
  else()
    gtest_discover_tests(${name} EXTRA_ARGS ${T_ARGS} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# quorvin_add_fuzz(name SOURCES ... [CORPUS dir] [INCLUDES ...])
# A libFuzzer target (LLVMFuzzerTestOneInput). With -DQUORVIN_FUZZ=ON and clang it builds a
# real fuzzer; otherwise it builds a replayer under ASan and UBSan and the test suite
# replays the corpus through it. The sources include the code under test, so it is
# compiled with the sanitizers too.
option(QUORVIN_FUZZ "Build libFuzzer binaries (needs clang)" OFF)
function(quorvin_add_fuzz name)
  if(WIN32)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;INCLUDES" ${ARGN})
  set(san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  if(QUORVIN_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE ${san} -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE ${san} -fsanitize=fuzzer)
  else()
    add_executable(${name} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    target_compile_options(${name} PRIVATE ${san})
    target_link_options(${name} PRIVATE ${san})
    if(F_CORPUS)
      add_test(NAME ${name}-replay COMMAND ${name} ${F_CORPUS})
      set_tests_properties(${name}-replay PROPERTIES LABELS fuzz-replay)
    endif()
  endif()
  target_include_directories(${name} PRIVATE ${F_INCLUDES})
endfunction()

# quorvin_core_sources(var): setup/core's sources and the port's that it uses on this host,
# for a fuzz target that compiles them under its sanitizers.
function(quorvin_core_sources var)
  file(GLOB core ${CMAKE_SOURCE_DIR}/setup/core/*/*.cpp)
  list(FILTER core EXCLUDE REGEX "_win32\\.cpp$")
  set(port cp1252.cpp wildcard.cpp temp_file.cpp file_port_posix.cpp path_part.cpp)
  list(TRANSFORM port PREPEND ${CMAKE_SOURCE_DIR}/port/)
  set(${var} ${core} ${port} PARENT_SCOPE)
endfunction()

# quorvin_add_wine_test(name COMMAND ... [TIMEOUT seconds]) — a test that runs a script or
# program which drives Windows programs itself (end-to-end scenarios); it gets the Wine test
# bed in its environment. TIMEOUT (default 300) is the one limit to set: a scenario gets
# SC_TIMEOUT a little shorter, so that its own watchdog fires first and its clean-up (the
# windows and a screenshot at the failure, the Wine server stopped) runs before ctest kills it.
set(QUORVIN_SCENARIO_CLEANUP_SECONDS 40)
function(quorvin_add_wine_test name)
  cmake_parse_arguments(W "" "TIMEOUT" "COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND ${W_COMMAND})
  if(NOT W_TIMEOUT)
    set(W_TIMEOUT 300)
  endif()
  math(EXPR sc_timeout "${W_TIMEOUT} - ${QUORVIN_SCENARIO_CLEANUP_SECONDS}")
  if(sc_timeout LESS 60)
    message(FATAL_ERROR "${name}: TIMEOUT ${W_TIMEOUT} leaves the scenario less than a minute")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "wine;e2e" TIMEOUT ${W_TIMEOUT}
    ENVIRONMENT "QUORVIN_ROOT=${CMAKE_SOURCE_DIR};QUORVIN_OUT=${QUORVIN_OUT};QUORVIN_BUILD=${CMAKE_BINARY_DIR};SC_TIMEOUT=${sc_timeout}")
endfunction()

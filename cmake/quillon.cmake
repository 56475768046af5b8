# Helpers that turn folders into targets, so adding a source file never needs a CMake edit.

# quillon_library(NAME DIR [DEPS ...]): a static library of every .cpp under src/DIR.
function(quillon_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${QUILLON_ROOT}/src/${dir}/*.cpp)
  if(NOT srcs)
    set(srcs ${QUILLON_ROOT}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${QUILLON_ROOT}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# quillon_platform_libs_of(FILE OUT): the platform libraries whose headers FILE includes, by the
# rule in src/platform/CMakeLists.txt (platform/X.h and platform/X/... belong to X, with the few
# headers named there belonging to the folder that implements them), and those of the tests/support
# headers it includes.
function(quillon_platform_libs_of file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"platform/")
  set(libs)
  foreach(line ${lines})
    string(REGEX REPLACE ".*\"platform/([^\"/.]+)[\"/.].*" "\\1" unit "${line}")
    if(unit MATCHES "^(log|runtime|text|files)$")
      set(unit core)
    elseif(unit STREQUAL "navigation")
      set(unit nav)
    elseif(unit STREQUAL "web_server")
      set(unit web)
    elseif(unit STREQUAL "ragdoll")
      set(unit animation)
    elseif(unit STREQUAL "ads")
      set(unit ads_sandbox)
    endif()
    list(APPEND libs quillon_platform_${unit})
  endforeach()
  # and what the test helpers it includes name
  file(STRINGS ${file} support REGEX "^[ \t]*#[ \t]*include[ \t]+\"support/[^\"]*\.h\"")
  foreach(line ${support})
    string(REGEX REPLACE ".*\"(support/[^\"]*)\".*" "\\1" helper "${line}")
    if(EXISTS ${QUILLON_ROOT}/tests/${helper})
      quillon_platform_libs_of(${QUILLON_ROOT}/tests/${helper} more)
      list(APPEND libs ${more})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES libs)
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# quillon_tests(DIR LIBS...): one test program per tests/DIR/**/*_test.cpp, linking LIBS, or with
# LIBS the word PLATFORM the platform libraries each test's own include lines name.
function(quillon_tests dir)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${QUILLON_ROOT}/tests/${dir}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    set(target test_${dir}_${stem})
    add_executable(${target} ${src} ${QUILLON_ROOT}/tests/support/sanitizer/lsan_suppressions.cpp
                             ${QUILLON_ROOT}/tests/support/test_environment.cpp)
    set(libs ${ARGN})
    if(libs STREQUAL "PLATFORM")  # a platform test links the platform libraries it includes
      quillon_platform_libs_of(${src} libs)
    else()  # a test of the game's folders owns the ad and configuration state, as an App does
      target_sources(${target} PRIVATE ${QUILLON_ROOT}/tests/support/state_per_test.cpp)
    endif()
    file(STRINGS ${src} window_support REGEX "#include \"support/window.h\"")
    if(window_support)
      list(APPEND libs quillon_testsupport_window)
    endif()
    target_link_libraries(${target} PRIVATE quillon_testsupport ${libs} GTest::gmock_main)
    add_dependencies(${target} quillon_programs)  # scenario tests run the programs
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT SDL_AUDIODRIVER=dummy)  # one entry: the property takes no list here
  endforeach()
endfunction()

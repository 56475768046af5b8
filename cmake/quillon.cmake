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

# quillon_tests(DIR LIBS...): one test program per tests/DIR/**/*_test.cpp.
function(quillon_tests dir)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${QUILLON_ROOT}/tests/${dir}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    set(target test_${dir}_${stem})
    add_executable(${target} ${src} ${QUILLON_ROOT}/tests/support/sanitizer/lsan_suppressions.cpp
                             ${QUILLON_ROOT}/tests/support/test_environment.cpp)
    target_link_libraries(${target} PRIVATE quillon_testsupport ${ARGN} GTest::gmock_main)
    add_dependencies(${target} quillon_programs)  # scenario tests run the programs
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT SDL_AUDIODRIVER=dummy)  # one entry: the property takes no list here
  endforeach()
endfunction()

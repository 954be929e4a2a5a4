# Compile settings shared by every target of the project.
#
# Floating-point results must repeat bit for bit on any x86-64 machine:
# -ffp-contract=off forbids fusing a*b+c into one rounding, and -ffast-math
# is never used. The release build targets the portable x86-64 baseline.

add_library(vantrel_flags INTERFACE)
target_compile_features(vantrel_flags INTERFACE cxx_std_20)
target_compile_options(vantrel_flags INTERFACE
  -Wall -Wextra
  -ffp-contract=off
  -fno-fast-math
  $<$<CONFIG:Release>:-O2>
  $<$<CONFIG:RelWithDebInfo>:-O2>)

if(VANTREL_SANITIZE)
  target_compile_options(vantrel_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
  target_link_options(vantrel_flags INTERFACE -fsanitize=address,undefined)
endif()

if(VANTREL_SANITIZE_THREAD)
  if(VANTREL_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer: choose one of VANTREL_SANITIZE and VANTREL_SANITIZE_THREAD")
  endif()
  # The kernels chosen per processor (target_clones) are picked by resolvers
  # that run while the program is loaded, before ThreadSanitizer is set up:
  # they must not call its function-entry hooks. Memory accesses are still
  # checked everywhere; reports show the racing accesses' stacks from the
  # frame pointers.
  target_compile_options(vantrel_flags INTERFACE
    -fsanitize=thread --param=tsan-instrument-func-entry-exit=0 -fno-omit-frame-pointer -g)
  target_link_options(vantrel_flags INTERFACE -fsanitize=thread)
endif()

set(CMAKE_CXX_EXTENSIONS OFF)

# vantrel_add_library(name SOURCES ... DEPENDS ...)
# One static library per subsystem folder, linking only the subsystems below it.
function(vantrel_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(vantrel_${name} STATIC ${ARG_SOURCES})
  target_include_directories(vantrel_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(vantrel_${name} PUBLIC vantrel_flags)
  foreach(dep IN LISTS ARG_DEPENDS)
    target_link_libraries(vantrel_${name} PUBLIC vantrel_${dep})
  endforeach()
endfunction()

# vantrel_add_test(name SOURCES ... DEPENDS ...)
# One GoogleTest executable per subsystem, registered with CTest.
function(vantrel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vantrel_test_support GTest::gmock GTest::gtest_main)
  foreach(dep IN LISTS ARG_DEPENDS)
    target_link_libraries(${name} PRIVATE vantrel_${dep})
  endforeach()
  list(LENGTH ARG_LABELS labelCount)
  if(labelCount GREATER 1)
    # Discovered tests take a single label; tests of several labels (the
    # subsystem and `threads`) are listed from their sources instead.
    gtest_add_tests(TARGET ${name}
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      TEST_LIST discovered)
    set_tests_properties(${discovered} PROPERTIES LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${name}
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      PROPERTIES LABELS "${ARG_LABELS}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

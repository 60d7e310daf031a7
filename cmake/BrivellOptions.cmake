# Compile flags shared by every project target.

if(BRIVELL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(BRIVELL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Warnings apply to project targets only, never to third-party headers.
function(brivell_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
                         -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wshadow=local
                           # GCC 12's flow-sensitive memory warnings misfire on inlined
                           # libstdc++ code in optimised builds: keep them as warnings only.
                           -Wno-restrict -Wno-error=array-bounds -Wno-error=stringop-overflow
                           -Wno-error=stringop-overread)
  endif()
  if(BRIVELL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A project library: brivell_library(name SOURCES...)
function(brivell_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  brivell_warnings(${name})
endfunction()

# A GoogleTest executable registered with ctest: brivell_test(name SOURCES... LIBS ...
# [LABELS ...]). Suites labelled "threads" (they run worker threads) also join the target
# check_threads, which the ThreadSanitizer pass of ./test.sh builds and runs by that label.
function(brivell_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  brivell_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS "${T_LABELS}")
  if("threads" IN_LIST T_LABELS)
    if(NOT TARGET check_threads)
      add_custom_target(check_threads)
    endif()
    add_dependencies(check_threads ${name})
  endif()
endfunction()

function(brivell_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  brivell_warnings(${name})
endfunction()

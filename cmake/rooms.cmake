# mddxf_test_cases(TARGET): ctest lists each case of the test executable TARGET by name and runs
# it in a process of its own. The process is forked by the executable's case server, which has
# made its start once (testsupport/case_server.cpp), at the request of the case client that ctest
# starts for each case (testsupport/case_client.cpp). MDDXF_CASE_RUNNER=direct in ctest's
# environment starts the executable itself for each case. Its units take the test framework's
# precompiled header (testsupport/CMakeLists.txt). In a build with debugging information its
# units carry line tables only (MDDXF_TEST_DEBUG_INFO): a traceback still names their files and
# lines, and they compile in about a quarter less time.
function(mddxf_test_cases target)
  target_precompile_headers(${target} REUSE_FROM mddxf_test_framework)
  target_compile_options(${target} PRIVATE ${MDDXF_TEST_DEBUG_INFO})
  set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE OFF)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR $<TARGET_FILE:mddxf_case_client>)
  add_dependencies(${target} mddxf_case_client)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

# mddxf_test_units(OUT SOURCE...): the units that compile the test files SOURCE, into OUT. With
# MDDXF_TEST_BATCH above 1, that many test files at a time compile as one unit (scripts/test_batch
# writes it, each file in a namespace of its own), which takes a fraction of the processor time of
# compiling them one by one; otherwise the files themselves. A file that stands in for a routine
# of the core library and calls the library's own through the dynamic linker (RTLD_NEXT) compiles
# alone: its routine must keep the library's name, outside any namespace.
function(mddxf_test_units out)
  if(MDDXF_TEST_BATCH LESS_EQUAL 1)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(units "")
  set(batched "")
  foreach(source IN LISTS ARGN)
    file(STRINGS ${source} interposes REGEX "RTLD_NEXT" LIMIT_COUNT 1)
    if(interposes)
      list(APPEND units ${source})
    else()
      list(APPEND batched ${source})
    endif()
  endforeach()
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" stem "${rel}")
  list(LENGTH batched total)
  set(start 0)
  while(start LESS total)
    math(EXPR count "${start} / ${MDDXF_TEST_BATCH}")
    list(SUBLIST batched ${start} ${MDDXF_TEST_BATCH} batch)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/test_units/${stem}_${count}.cpp)
    add_custom_command(OUTPUT ${unit}
      COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/test_batch ${unit} ${batch}
      DEPENDS ${batch} ${CMAKE_SOURCE_DIR}/scripts/test_batch
      COMMENT "Writing the test unit ${stem}_${count}" VERBATIM)
    # Each file's helpers live in its own namespace inside the unit; a case class deriving from a
    # fixture of a file's unnamed namespace is fine there, as it is in the file alone.
    set_source_files_properties(${unit} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    list(APPEND units ${unit})
    math(EXPR start "${start} + ${MDDXF_TEST_BATCH}")
  endwhile()
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_units)
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# mddxf_unity_batches(TARGET): with MDDXF_UNITY_BATCH above 1, the room library TARGET compiles
# that many of its sources at a time as one unit, which parses the headers they share once per
# batch (about half the processor time, the units of Open CASCADE included). A file with compile
# options of its own (a stand-in) still compiles alone. The sources of a room then share one
# scope per batch, so no two of them may give a file-local name to two things: scripts/check_unity
# finds those that do.
function(mddxf_unity_batches target)
  if(MDDXF_UNITY_BATCH GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${MDDXF_UNITY_BATCH})
  endif()
endfunction()

# mddxf_fuzz_uninstrumented(SOURCE...): in the fuzzing build, the sources among SOURCE that
# fuzz/uninstrumented.txt lists compile without libFuzzer's coverage, the sanitisers kept. Their own
# compile options keep them out of the room's unity batches.
function(mddxf_fuzz_uninstrumented)
  set(list_file ${CMAKE_SOURCE_DIR}/fuzz/uninstrumented.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} listed REGEX "^[^#]")
  foreach(source IN LISTS ARGN)
    file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR} ${source})
    if(path IN_LIST listed)
      set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS
        "${MDDXF_FUZZ_UNINSTRUMENTED_OPTIONS}")
    endif()
  endforeach()
endfunction()

# mddxf_room(): makes the current folder a room. Its sources (every *.cpp but the tests and their
# support) form an object library that goes into mddxf_core; its *_test.cpp files, with the test
# support sources (test_*.cpp, *_test_support.cpp), form one test executable whose cases ctest
# runs each in a process of its own. The rooms with a library are listed, for the link check, in
# the global property MDDXF_ROOM_LIBRARIES. TEST_SUPPORT names files of testsupport/ that the
# room's test executable takes as well (a test environment several rooms share).
function(mddxf_room)
  cmake_parse_arguments(PARSE_ARGV 0 room "" "" "TEST_SUPPORT")
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name ${rel})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/*_test_support.cpp)
  if(tests OR support)
    list(REMOVE_ITEM sources ${tests} ${support})
  endif()
  list(TRANSFORM room_TEST_SUPPORT PREPEND ${CMAKE_SOURCE_DIR}/testsupport/)
  list(APPEND support ${room_TEST_SUPPORT})
  # A stand-in defines only routines that its room's header declares, with their parameters.
  file(GLOB stand_ins CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/pending_*.cpp)
  if(stand_ins)
    set_source_files_properties(${stand_ins} PROPERTIES COMPILE_OPTIONS -Wmissing-declarations)
  endif()
  if(sources AND MDDXF_FUZZ)
    mddxf_fuzz_uninstrumented(${sources})
  endif()
  if(sources)
    add_library(room_${name} OBJECT ${sources})
    mddxf_unity_batches(room_${name})
    target_include_directories(room_${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_sources(mddxf_core PRIVATE $<TARGET_OBJECTS:room_${name}>)
    set_property(GLOBAL APPEND PROPERTY MDDXF_ROOM_LIBRARIES "${rel}")
  endif()
  if(tests AND MDDXF_TESTS)
    mddxf_test_units(units ${tests})
    add_executable(${name}_test ${units} ${support})
    target_link_libraries(${name}_test PRIVATE mddxf_test_main mddxf_core GTest::gtest GTest::gmock pthread)
    target_compile_definitions(${name}_test PRIVATE MDDXF_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      MDDXF_BINARY_DIR="${CMAKE_BINARY_DIR}")
    mddxf_test_cases(${name}_test)
  endif()
endfunction()

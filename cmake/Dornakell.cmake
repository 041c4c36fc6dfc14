# Helpers shared by the module CMakeLists files.

# Adds every immediate sub-folder of DIR that has a CMakeLists.txt.
function(dornakell_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# dornakell_core_module(NAME [DEPS module...] [LIBS lib...])
# Builds every .cpp under the calling folder into the static library dk_NAME
# and adds it to dornakell_core. Headers are included as "NAME/File.h".
function(dornakell_core_module name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(dk_${name} STATIC ${srcs})
  target_include_directories(dk_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src/core)
  foreach(dep ${M_DEPS})
    target_link_libraries(dk_${name} PUBLIC dk_${dep})
  endforeach()
  target_link_libraries(dk_${name} PUBLIC ${M_LIBS} Threads::Threads)
  target_link_libraries(dornakell_core PUBLIC dk_${name})
endfunction()

# dornakell_gtest(NAME LABEL SOURCES... LIBS ...)
# A GoogleTest executable whose cases ctest lists one by one.
function(dornakell_gtest name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL core)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    DK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    DK_SHARED_DATA="${CMAKE_SOURCE_DIR}/../shared/data"
    DK_CLI_PATH="$<TARGET_FILE:dornakell-cli>")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} TIMEOUT 600)
endfunction()

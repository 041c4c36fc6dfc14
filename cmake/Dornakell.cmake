# Helpers shared by the module CMakeLists files, by the main build and by the
# fuzz build (fuzz/CMakeLists.txt), which includes this file from its own
# project. Paths are taken from the repository, not from the project that
# includes this file.
get_filename_component(DORNAKELL_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The core library: every module of src/core, as one target to link.
function(dornakell_add_core)
  add_library(dornakell_core INTERFACE)
  target_include_directories(dornakell_core INTERFACE ${DORNAKELL_ROOT}/src/core)
  dornakell_add_subdirs(${DORNAKELL_ROOT}/src/core)
endfunction()

# Adds every immediate sub-folder of DIR that has a CMakeLists.txt, built in
# the same place below the build folder as the folder is below the repository.
function(dornakell_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      file(RELATIVE_PATH rel ${DORNAKELL_ROOT} ${child})
      add_subdirectory(${child} ${CMAKE_BINARY_DIR}/${rel})
    endif()
  endforeach()
endfunction()

# dornakell_core_module(NAME [DEPS module...] [LIBS lib...] [EXCLUDE file...])
# Builds every .cpp under the calling folder (but the EXCLUDE ones, full
# paths) into the static library dk_NAME and adds it to dornakell_core.
# Headers are included as "NAME/File.h".
function(dornakell_core_module name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(M_EXCLUDE)
    list(REMOVE_ITEM srcs ${M_EXCLUDE})
  endif()
  add_library(dk_${name} STATIC ${srcs})
  target_include_directories(dk_${name} PUBLIC ${DORNAKELL_ROOT}/src/core)
  foreach(dep ${M_DEPS})
    target_link_libraries(dk_${name} PUBLIC dk_${dep})
  endforeach()
  target_link_libraries(dk_${name} PUBLIC ${M_LIBS} Threads::Threads)
  target_link_libraries(dornakell_core INTERFACE dk_${name})
endfunction()

# dornakell_gtest(NAME LABEL SOURCES... LIBS ...)
# A GoogleTest executable whose cases ctest lists one by one. DK_CLI_PATH is
# there when the build has the command-line program.
function(dornakell_gtest name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL core)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${DORNAKELL_ROOT}/tests)
  target_compile_definitions(${name} PRIVATE
    DK_SOURCE_DIR="${DORNAKELL_ROOT}"
    DK_SHARED_DATA="${DORNAKELL_ROOT}/../shared/data")
  if(TARGET dornakell-cli)
    target_compile_definitions(${name} PRIVATE DK_CLI_PATH="$<TARGET_FILE:dornakell-cli>")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} TIMEOUT 600)
endfunction()

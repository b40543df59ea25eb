# Shared build settings and the helpers every subsystem uses.

# The hardening Debian expects of installed programs, for every target:
# checked libc calls (they need an optimised build) and a read-only GOT.
add_library(koravel_hardening INTERFACE)
target_compile_definitions(koravel_hardening INTERFACE
  $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
target_link_options(koravel_hardening INTERFACE LINKER:-z,relro,-z,now)

add_library(koravel_warnings INTERFACE)
target_compile_options(koravel_warnings INTERFACE -Wall -Wextra -Wpedantic)
target_link_libraries(koravel_warnings INTERFACE koravel_hardening)
if(KORAVEL_WERROR)
  target_compile_options(koravel_warnings INTERFACE -Werror)
endif()

# Adds every subdirectory of the current one that has a CMakeLists.txt, so that
# subsystems can be added without editing a shared list.
function(koravel_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
       "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}"
       AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# koravel_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose headers are included as "main/…" or "platform/…".
function(koravel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    # Nothing to compile yet: keep the target so that dependants still link.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE koravel_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# koravel_test(<name> LABEL <label> SOURCES ... [DEPS ...] [TIMEOUT s] [SERIAL]
#              [LOCK <resource>] [PROCESSORS n])
# A GoogleTest executable registered with CTest under the given label. SERIAL
# runs its tests alone, for timing-sensitive runs on a real desktop; LOCK keeps
# tests that hold the same resource from running at the same time; PROCESSORS
# is how many of ctest's parallel slots each of its tests takes.
function(koravel_test name)
  cmake_parse_arguments(ARG "SERIAL" "LABEL;TIMEOUT;LOCK;PROCESSORS" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "koravel_test(${name}) needs a LABEL")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main koravel_warnings)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  set(serial)
  if(ARG_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  if(ARG_LOCK)
    list(APPEND serial RESOURCE_LOCK ${ARG_LOCK})
  endif()
  if(ARG_PROCESSORS)
    list(APPEND serial PROCESSORS ${ARG_PROCESSORS})
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ${serial}
                       DISCOVERY_TIMEOUT 60)
  # koravel_<label>_tests builds just the tests of one label (the sanitizer
  # runs of CI build no more than they run).
  if(NOT TARGET koravel_${ARG_LABEL}_tests)
    add_custom_target(koravel_${ARG_LABEL}_tests)
  endif()
  add_dependencies(koravel_${ARG_LABEL}_tests ${name})
endfunction()

# koravel_benchmark(<name> SOURCES ... [DEPS ...])
function(koravel_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark koravel_warnings)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()

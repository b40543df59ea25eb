# The application bundle of the build, build/<preset>/Koravel.app, in the form
# the updater installs (docs/updater.md):
#   Contents/Info.json     CFBundleIdentifier, CFBundleShortVersionString
#                          (the project version), CFBundleExecutable
#   Contents/bin/Koravel   the koravel executable
#   Contents/bin/koravel-fetch  its HTTPS helper (platform/linux/helper_network.h)
#   Contents/bin/koravel-unpack the update installer's archive reader
#                          (platform/linux/archive_unpack.h)
#   Contents/Resources/
# The target koravel-bundle lays it out afresh whenever the executable
# changes. Signing its manifest (Contents/CodeSignature) is the publisher's
# step, `koravel-release sign-bundle`, so a build never carries a stale
# signature. `cmake --install <build> --component bundle --prefix DIR` copies
# the bundle to DIR/Koravel.app (scripts/install-user does so).
#
# The bundle is defined once the whole tree is read, so that it sees the
# koravel target wherever that is defined.

set(KORAVEL_BUNDLE_IDENTIFIER "local.ardel.Koravel" CACHE STRING "CFBundleIdentifier of the bundle")
set(KORAVEL_BUNDLE_DIR "${PROJECT_BINARY_DIR}/Koravel.app")

function(koravel_add_bundle)
  if(NOT TARGET koravel)
    return()
  endif()
  set(bundle "${KORAVEL_BUNDLE_DIR}")
  set(script "${PROJECT_SOURCE_DIR}/cmake/make_bundle.cmake")
  add_custom_command(
    OUTPUT "${bundle}/Contents/bin/Koravel" "${bundle}/Contents/Info.json"
    COMMAND "${CMAKE_COMMAND}" "-DEXECUTABLE=$<TARGET_FILE:koravel>"
            "-DHELPER=$<TARGET_FILE:koravel-fetch>" "-DUNPACKER=$<TARGET_FILE:koravel-unpack>"
            "-DBUNDLE=${bundle}"
            "-DIDENTIFIER=${KORAVEL_BUNDLE_IDENTIFIER}" "-DVERSION=${PROJECT_VERSION}"
            -P "${script}"
    DEPENDS koravel koravel-fetch koravel-unpack "${script}"
    COMMENT "Laying out ${bundle}"
    VERBATIM)
  add_custom_target(koravel-bundle ALL
    DEPENDS "${bundle}/Contents/bin/Koravel" "${bundle}/Contents/Info.json")
  install(DIRECTORY "${bundle}" DESTINATION . USE_SOURCE_PERMISSIONS
          COMPONENT bundle EXCLUDE_FROM_ALL)

  # Tests that use the bundle run after it is laid out.
  foreach(user IN ITEMS koravel_unit_bundle koravel_desktop_acceptance)
    if(TARGET ${user})
      add_dependencies(${user} koravel-bundle)
    endif()
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL koravel_add_bundle)

# Lays out an application bundle (see KoravelBundle.cmake):
#   cmake -DEXECUTABLE=<program> -DHELPER=<koravel-fetch> -DUNPACKER=<koravel-unpack>
#         -DBUNDLE=<.../Koravel.app>
#         -DIDENTIFIER=<id> -DVERSION=<N.N.N> -P make_bundle.cmake
# The old bundle is removed first: the updater accepts only a bundle whose
# files are exactly those its manifest lists, so nothing stale may remain.
foreach(variable IN ITEMS EXECUTABLE HELPER UNPACKER BUNDLE IDENTIFIER VERSION)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "make_bundle.cmake: ${variable} is not set")
  endif()
endforeach()
if(NOT EXISTS "${EXECUTABLE}")
  message(FATAL_ERROR "make_bundle.cmake: no executable at ${EXECUTABLE}")
endif()
if(NOT BUNDLE MATCHES "/Koravel\\.app$")
  message(FATAL_ERROR "make_bundle.cmake: the bundle must be named Koravel.app, not ${BUNDLE}")
endif()

file(REMOVE_RECURSE "${BUNDLE}")
file(MAKE_DIRECTORY "${BUNDLE}/Contents/bin" "${BUNDLE}/Contents/Resources")

set(info "{\n")
string(APPEND info "  \"CFBundleExecutable\": \"Koravel\",\n")
string(APPEND info "  \"CFBundleIdentifier\": \"${IDENTIFIER}\",\n")
string(APPEND info "  \"CFBundleShortVersionString\": \"${VERSION}\"\n")
string(APPEND info "}\n")
file(WRITE "${BUNDLE}/Contents/Info.json" "${info}")
file(COPY_FILE "${EXECUTABLE}" "${BUNDLE}/Contents/bin/Koravel")
file(COPY_FILE "${HELPER}" "${BUNDLE}/Contents/bin/koravel-fetch")
file(COPY_FILE "${UNPACKER}" "${BUNDLE}/Contents/bin/koravel-unpack")

set(directory_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
file(CHMOD "${BUNDLE}" "${BUNDLE}/Contents" "${BUNDLE}/Contents/bin" "${BUNDLE}/Contents/Resources"
     PERMISSIONS ${directory_mode})
file(CHMOD "${BUNDLE}/Contents/bin/Koravel" "${BUNDLE}/Contents/bin/koravel-fetch"
     "${BUNDLE}/Contents/bin/koravel-unpack"
     PERMISSIONS ${directory_mode})
file(CHMOD "${BUNDLE}/Contents/Info.json"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

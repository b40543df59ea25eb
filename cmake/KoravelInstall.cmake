# Installation in the usual Linux layout (GNUInstallDirs) and the Debian
# package built from it by CPack:
#   bin/koravel, bin/koravel-convert
#   share/applications/<id>.desktop, share/metainfo/<id>.metainfo.xml
#   share/icons/hicolor/{scalable,16x16,…,256x256}/apps/<id>.{svg,png}
#   share/man/man1/koravel.1.gz, koravel-convert.1.gz
# <id> is the program's identifier, the bundle's CFBundleIdentifier.
#
# Install components:
#   (default)  the files above: `cmake --install build/release --prefix DIR`
#   bundle     the build's Koravel.app, the form the self-updater replaces
#              (scripts/install-user puts it under the user's data folder)
#   deb        what only the Debian package carries: its changelog, copyright
#              and the marker that hands updates to the package manager
#              (platform/linux/package_installation.h)
# Both extra components are left out of a plain `cmake --install`.
#
# The Wayland front ends install beside these, in their own CMakeLists:
#   the IBus component XML  into KORAVEL_IBUS_COMPONENT_DIR
#   the fcitx5 addon        library into KORAVEL_FCITX5_ADDON_LIBRARY_DIR,
#                           its .conf into KORAVEL_FCITX5_ADDON_CONF_DIR
# with plain install() rules (default component, so the package takes them),
# and name the input method the package should recommend with
#   set_property(GLOBAL APPEND PROPERTY KORAVEL_PACKAGE_RECOMMENDS "ibus")
include(GNUInstallDirs)

set(KORAVEL_APP_ID "local.ardel.Koravel")
set(KORAVEL_DATA_DIR "${CMAKE_INSTALL_DATADIR}/koravel")
set(KORAVEL_IBUS_COMPONENT_DIR "${CMAKE_INSTALL_DATADIR}/ibus/component")
# fcitx5 loads addons from its own library folder, which on Debian carries the
# multiarch triplet whatever prefix the build was configured with.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(KORAVEL_FCITX5_ADDON_LIBRARY_DIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}/fcitx5")
else()
  set(KORAVEL_FCITX5_ADDON_LIBRARY_DIR "${CMAKE_INSTALL_LIBDIR}/fcitx5")
endif()
set(KORAVEL_FCITX5_ADDON_CONF_DIR "${CMAKE_INSTALL_DATADIR}/fcitx5/addon")

# The marker as the program finds it: relative to the folder of bin/koravel.
set(KORAVEL_PACKAGE_MARKER "${KORAVEL_DATA_DIR}/package-managed")
cmake_path(RELATIVE_PATH KORAVEL_PACKAGE_MARKER BASE_DIRECTORY "${CMAKE_INSTALL_BINDIR}"
           OUTPUT_VARIABLE KORAVEL_PACKAGE_MARKER_FROM_BIN)

set(KORAVEL_PACKAGE_MAINTAINER "Koravel maintainers <maintainers@koravel.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

# Run once the whole tree is read, so that every target is known.
function(koravel_add_installation)
  set(data "${PROJECT_SOURCE_DIR}/data")
  set(out "${PROJECT_BINARY_DIR}/data")

  install(TARGETS koravel-convert RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  set(manuals koravel-convert)
  if(TARGET koravel)
    install(TARGETS koravel RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    list(APPEND manuals koravel)
  endif()
  if(TARGET koravel-ibus)
    list(APPEND manuals koravel-ibus)
  endif()

  # Manual pages and the changelog go compressed, as Debian ships them
  # (gzip -n: no name or time stamp, so a rebuild gives the same bytes).
  set(compressed)
  foreach(page IN LISTS manuals)
    configure_file("${data}/man/${page}.1" "${out}/man/${page}.1" @ONLY)
    koravel_gzip("${out}/man/${page}.1" "${out}/man/${page}.1.gz")
    install(FILES "${out}/man/${page}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    list(APPEND compressed "${out}/man/${page}.1.gz")
  endforeach()
  koravel_gzip("${PROJECT_SOURCE_DIR}/packaging/deb/changelog" "${out}/changelog.gz")
  list(APPEND compressed "${out}/changelog.gz")
  add_custom_target(koravel-data ALL DEPENDS ${compressed})

  set(doc "${CMAKE_INSTALL_DATADIR}/doc/koravel")
  install(FILES "${out}/changelog.gz" "${PROJECT_SOURCE_DIR}/packaging/deb/copyright"
          DESTINATION "${doc}" COMPONENT deb EXCLUDE_FROM_ALL)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/deb/package-managed"
          DESTINATION "${KORAVEL_DATA_DIR}" COMPONENT deb EXCLUDE_FROM_ALL)

  # The launcher entry, the metadata and the icons belong to the tray program
  # (a build without the desktop backend makes the update installer only).
  if(NOT TARGET koravel OR NOT TARGET koravel_ui_qt)
    return()
  endif()
  configure_file("${data}/${KORAVEL_APP_ID}.metainfo.xml.in"
                 "${out}/${KORAVEL_APP_ID}.metainfo.xml" @ONLY)
  install(FILES "${data}/${KORAVEL_APP_ID}.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${out}/${KORAVEL_APP_ID}.metainfo.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
  if(TARGET koravel-icons)
    set(icons "${out}/icons")
    set(outputs "${icons}/hicolor/scalable/apps/${KORAVEL_APP_ID}.svg")
    foreach(size IN LISTS KORAVEL_ICON_SIZES)
      list(APPEND outputs "${icons}/hicolor/${size}x${size}/apps/${KORAVEL_APP_ID}.png")
    endforeach()
    add_custom_command(OUTPUT ${outputs}
      COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen
              "$<TARGET_FILE:koravel-icons>" "${icons}" "${KORAVEL_APP_ID}" ${KORAVEL_ICON_SIZES}
      DEPENDS koravel-icons
      COMMENT "Drawing the icon set"
      VERBATIM)
    add_custom_target(koravel-icon-set ALL DEPENDS ${outputs})
    # The Qt views' tests look at the icon set as drawn.
    if(TARGET koravel_unit_qtui)
      find_package(Qt6 6.4 REQUIRED COMPONENTS Svg)
      add_dependencies(koravel_unit_qtui koravel-icon-set)
      target_link_libraries(koravel_unit_qtui PRIVATE Qt6::Svg)
      target_compile_definitions(koravel_unit_qtui PRIVATE
        KORAVEL_ICON_SET_DIR="${icons}/hicolor")
    endif()
    install(DIRECTORY "${icons}/hicolor" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons")
  endif()
endfunction()

# Sizes of the PNG icons: those of the hicolor theme from 16 to 256 pixels.
set(KORAVEL_ICON_SIZES 16 22 24 32 48 64 128 256)

function(koravel_gzip input output)
  get_filename_component(folder "${output}" DIRECTORY)
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND sh -c "gzip -9 -n -c \"\$1\" >\"\$2\"" gzip "${input}" "${output}"
    DEPENDS "${input}"
    VERBATIM)
endfunction()

cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL koravel_add_installation)

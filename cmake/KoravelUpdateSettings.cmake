# The updater's three build settings, compiled into the core through a
# generated header. Override them with -D on the cmake command line.
set(KORAVEL_UPDATE_HOST "koravel.invalid" CACHE STRING
    "Host of the product's web site (update feed and download page)")
set(KORAVEL_RELEASE_BASE "https://${KORAVEL_UPDATE_HOST}/koravel/downloads/releases/" CACHE STRING
    "HTTPS folder holding one v<version>/ sub-folder per release; ends with /")
# Placeholder publisher key made with `koravel-release keygen`; its private half
# was discarded, so a build that keeps it can never accept an update.
set(KORAVEL_UPDATE_PUBLIC_KEY "fArx4oZPFgk26+58YS0MsmHjs101Fm9YOmYBO+fMB4Q=" CACHE STRING
    "Ed25519 public key (base64 of 32 bytes) that signs update feeds and bundles")

if(NOT KORAVEL_UPDATE_HOST MATCHES "^[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "KORAVEL_UPDATE_HOST must be a bare host name, got '${KORAVEL_UPDATE_HOST}'")
endif()
if(NOT KORAVEL_RELEASE_BASE MATCHES "^https://[^ ]+/$")
  message(FATAL_ERROR "KORAVEL_RELEASE_BASE must be an https:// address ending with /")
endif()
string(LENGTH "${KORAVEL_UPDATE_PUBLIC_KEY}" koravel_key_length)
if(NOT koravel_key_length EQUAL 44 OR NOT KORAVEL_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=$")
  message(FATAL_ERROR "KORAVEL_UPDATE_PUBLIC_KEY must be 44 characters of base64")
endif()

configure_file("${PROJECT_SOURCE_DIR}/main/updater/build_settings.h.in"
               "${PROJECT_BINARY_DIR}/generated/main/updater/build_settings.h" @ONLY)

# cpp-httplib, the HTTP server of capture-view: its one header, unpacked at configure time from
# the bundled source tarball (the same version for the Linux and the Windows build; Debian's
# package is an older compiled library with no Windows build). Gives the target httplib and
# CAPTURE_HTTPLIB_LICENSE, the licence file that the packages carry.
set(CAPTURE_VENDOR_DIR "${PROJECT_SOURCE_DIR}/../shared/vendor" CACHE PATH
    "Folder of the bundled source tarballs")
set(httplib_archive "${CAPTURE_VENDOR_DIR}/cpp-httplib-0.53.1.tar.gz")
set(httplib_sha256 11e48d1c1b12c4aab4c5be3a1f3e373643cf7d431327e50675e999a0f00141da)
if(NOT EXISTS "${httplib_archive}")
    message(FATAL_ERROR "capture-view needs ${httplib_archive}: set CAPTURE_VENDOR_DIR to the "
                        "folder that holds it, or build without the viewer (-DCAPTURE_VIEWER=OFF)")
endif()
file(SHA256 "${httplib_archive}" httplib_actual)
if(NOT httplib_actual STREQUAL httplib_sha256)
    message(FATAL_ERROR "${httplib_archive} is not cpp-httplib 0.53.1 as bundled "
                        "(SHA-256 ${httplib_actual})")
endif()
set(httplib_dir "${PROJECT_BINARY_DIR}/_deps/cpp-httplib-0.53.1")
if(NOT EXISTS "${httplib_dir}/httplib.h")
    file(ARCHIVE_EXTRACT INPUT "${httplib_archive}" DESTINATION "${PROJECT_BINARY_DIR}/_deps"
         PATTERNS cpp-httplib-0.53.1/httplib.h cpp-httplib-0.53.1/LICENSE)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${httplib_archive}")
set(CAPTURE_HTTPLIB_LICENSE "${httplib_dir}/LICENSE")

add_library(httplib INTERFACE)
# A system include, so that its own warnings do not fail a build with -Werror.
target_include_directories(httplib SYSTEM INTERFACE "${httplib_dir}")
# Failures come back as return values, as everywhere in this program.
target_compile_definitions(httplib INTERFACE CPPHTTPLIB_NO_EXCEPTIONS)
target_link_libraries(httplib INTERFACE Threads::Threads)
if(WIN32)
    target_link_libraries(httplib INTERFACE ws2_32)
endif()

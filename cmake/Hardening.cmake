# Debian's build flags, as dpkg-buildflags gives them with every hardening feature
# (hardening=+all: _FORTIFY_SOURCE, the stack protector, RELRO and BIND_NOW), for every build
# that may be packaged. Left out where they do not belong: Debug builds (_FORTIFY_SOURCE needs
# the optimiser), the sanitizer and fuzzer builds, and the Windows cross build.
option(HANAGUMO_DPKG_BUILDFLAGS "Build with dpkg-buildflags' hardening flags where dpkg-buildflags is found" ON)
if(HANAGUMO_DPKG_BUILDFLAGS AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND NOT HANAGUMO_SANITIZE
   AND NOT HANAGUMO_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags)
  if(DPKG_BUILDFLAGS_EXECUTABLE)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      if(kind STREQUAL "LDFLAGS")
        add_link_options(${flags})
      else()
        add_compile_options(${flags})
      endif()
      string(REPLACE ";" " " shown "${flags}")
      message(STATUS "dpkg-buildflags ${kind}: ${shown}")
    endforeach()
  endif()
endif()

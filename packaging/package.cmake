# The Debian package (make deb): CPack's DEB generator over a build configured with
# -DVEMKO_PACKAGE=ON and the /usr prefix, so that the program looks for its defaults in /etc.
set(VEMKO_MAINTAINER "Vemko developers <vemko@example.org>" CACHE STRING
    "The package's maintainer, as Debian writes it")
# Debian's udev keeps its rules in /lib/udev until /usr is merged; a system's own udev.pc knows.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_get_variable(VEMKO_UDEV_DIR udev udevdir)
endif()
if(NOT VEMKO_UDEV_DIR)
  set(VEMKO_UDEV_DIR /lib/udev)
endif()
set(VEMKO_UDEV_RULES_DIR ${VEMKO_UDEV_DIR}/rules.d CACHE PATH "Where the package puts its udev rule")

set(pkg_out ${CMAKE_BINARY_DIR}/package)
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})

# The changelog's date is the last commit's, so that the same sources make the same package.
execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%aD
                OUTPUT_VARIABLE VEMKO_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
if(NOT VEMKO_CHANGELOG_DATE)
  string(TIMESTAMP VEMKO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${pkg_out}/changelog @ONLY)

# Debian wants the manual page and the changelog compressed, without a time stamp in the gzip.
add_custom_command(OUTPUT ${pkg_out}/vemko.1.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/docs/vemko.1 > ${pkg_out}/vemko.1.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/vemko.1)
add_custom_command(OUTPUT ${pkg_out}/changelog.gz
  COMMAND gzip -9nc ${pkg_out}/changelog > ${pkg_out}/changelog.gz
  DEPENDS ${pkg_out}/changelog)
add_custom_target(vemko_package_files ALL DEPENDS ${pkg_out}/vemko.1.gz ${pkg_out}/changelog.gz)

install(FILES ${pkg_out}/vemko.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pkg_out}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright
              ${CMAKE_SOURCE_DIR}/docs/hardware.md DESTINATION ${doc_dir})
# The shipped settings are every user's defaults; the administrator may change them, and an
# upgrade keeps those changes (a conffile).
install(FILES ${CMAKE_SOURCE_DIR}/data/vemko.cfg DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/vemko)
install(FILES ${CMAKE_SOURCE_DIR}/data/70-vemko-ppdev.rules DESTINATION ${VEMKO_UDEV_RULES_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${PROJECT_NAME})
file(WRITE ${pkg_out}/conffiles "${CMAKE_INSTALL_FULL_SYSCONFDIR}/vemko/vemko.cfg\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VEMKO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "programmer for AT89C1051, AT89C2051 and AT89C4051 flash microcontrollers")
set(CPACK_PACKAGE_DESCRIPTION
    "Vemko drives a small device programmer for the Atmel AT89C1051, AT89C2051\n\
and AT89C4051 flash microcontrollers that hangs on a PC printer port, through\n\
Linux ppdev or direct I/O. It identifies, erases, programs, verifies, reads\n\
back and locks the chip, from a full-screen face in any terminal or from a\n\
batch face for scripts. A simulated board and chip (--port=sim) let you try\n\
all of it without hardware.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${pkg_out}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# The install rules write through DESTDIR, also to the absolute /etc and udev places.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)

# The Debian package (make deb): the install rules of a build configured with -DVEMKO_PACKAGE=ON
# and the /usr prefix (so that the program looks for its defaults in /etc), and the debian/
# files that scripts/deb.sh hands to dpkg-gencontrol and dpkg-deb.
# The default, at the example domain, is a placeholder for the packager's own name and address.
set(VEMKO_MAINTAINER "Vemko developers <vemko@example.org>" CACHE STRING
    "The package's maintainer, name and address as Debian writes them (default: a placeholder)")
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
set(deb_dir ${CMAKE_BINARY_DIR}/debian)
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})

# The changelog's date is SOURCE_DATE_EPOCH (deb.sh: the last commit's time), so that the same
# sources make the same package.
string(TIMESTAMP VEMKO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${deb_dir}/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/control.in ${deb_dir}/control @ONLY)

# Debian wants the manual page and the changelog compressed, without a time stamp in the gzip.
add_custom_command(OUTPUT ${pkg_out}/vemko.1.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/docs/vemko.1 > ${pkg_out}/vemko.1.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/vemko.1)
add_custom_command(OUTPUT ${pkg_out}/changelog.gz
  COMMAND gzip -9nc ${deb_dir}/changelog > ${pkg_out}/changelog.gz
  DEPENDS ${deb_dir}/changelog)
add_custom_target(vemko_package_files ALL DEPENDS ${pkg_out}/vemko.1.gz ${pkg_out}/changelog.gz)

install(FILES ${pkg_out}/vemko.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pkg_out}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright
              ${CMAKE_SOURCE_DIR}/docs/hardware.md DESTINATION ${doc_dir})
# The shipped settings are every user's defaults; the administrator may change them, and an
# upgrade keeps those changes (a conffile, named in packaging/conffiles).
install(FILES ${CMAKE_SOURCE_DIR}/data/vemko.cfg DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/vemko)
install(FILES ${CMAKE_SOURCE_DIR}/data/70-vemko-ppdev.rules DESTINATION ${VEMKO_UDEV_RULES_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${PROJECT_NAME})
file(WRITE ${deb_dir}/conffiles "${CMAKE_INSTALL_FULL_SYSCONFDIR}/vemko/vemko.cfg\n")

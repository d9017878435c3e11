# Installation and the Debian package: the programs, the kit and their manual pages in the
# usual places (`cmake --install`, `make install`), and the same files as a .deb (`make package`).
include(GNUInstallDirs)
# Named after the package, as Debian keeps each package's documents.
set(VIEWER_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/lanternfish-page-reader)

install(TARGETS catalog purchase pagekit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compiler's notes in .comment serve no one at run time; the linked-in runtime brings
# them too, so they are taken out of the installed copies.
if(CMAKE_OBJCOPY)
  foreach(program catalog purchase pagekit)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                  COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()
install(FILES docs/authoring.md packaging/copyright DESTINATION ${VIEWER_DOCDIR})

# The changelog as Debian keeps it, compressed the reproducible way (gzip -9n: no name, no
# time). Its newest entry must be this version.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog VIEWER_CHANGELOG_TOP LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
if(NOT VIEWER_CHANGELOG_TOP MATCHES "^lanternfish-page-reader \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${VIEWER_CHANGELOG_TOP}': its newest "
                      "entry must be version ${PROJECT_VERSION}")
endif()
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog >
          ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the changelog")
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${VIEWER_DOCDIR})
add_subdirectory(man)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lanternfish-page-reader)
set(CPACK_PACKAGE_VENDOR "Lanternfish Software")
set(CPACK_PACKAGE_CONTACT "Lanternfish Software <support@lanternfish.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen text-mode document viewers and their author's kit")
# Lines of at most 80 columns, as Debian's tools show them; CPack indents each.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "${VIEWER_PRODUCT}: viewers that carry their document inside the program.\n"
       "catalog shows a product catalogue, purchase an order form to print and fill\n"
       "in, and pagekit checks, previews and builds other documents into programs of\n"
       "their own. Written to a pipe, a viewer writes its document as text.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${CPACK_PACKAGE_NAME})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
# dpkg-shlibdeps names the run-time libraries the binaries link (libc6, libstdc++6, ...).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

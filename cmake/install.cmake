# Installation and the Debian package: the programs, the kit and their manual pages in the
# usual places (`cmake --install`, `make install`), and the same files as a .deb (`make package`).
include(GNUInstallDirs)
# Named after the package, as Debian keeps each package's documents.
set(VIEWER_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/lanternfish-page-reader)

install(TARGETS catalog purchase pagekit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/authoring.md DESTINATION ${VIEWER_DOCDIR})
add_subdirectory(man)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lanternfish-page-reader)
set(CPACK_PACKAGE_VENDOR "Lanternfish Software")
set(CPACK_PACKAGE_CONTACT "Lanternfish Software <support@lanternfish.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen text-mode document viewers and their author's kit")
set(CPACK_PACKAGE_DESCRIPTION
    "${VIEWER_PRODUCT}: viewers that carry their document inside the program. catalog shows a product catalogue, purchase an order form to print and fill in, and pagekit checks, previews and builds other documents into programs of their own.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${CPACK_PACKAGE_NAME})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
# dpkg-shlibdeps names the run-time libraries the binaries link (libc6, libstdc++6, ...).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

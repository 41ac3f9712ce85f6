# What cpack makes of the installed tree (cmake --install): a .tar.gz of it, to unpack anywhere
# (the program finds its assets beside itself), and a .deb that installs it under /usr, whose
# dependencies dpkg-shlibdeps computes from the libraries the program links. Run from a build
# folder: cpack -B OUTDIR (the packages land in OUTDIR; the test in tests/install checks both).
# Debian keeps games' programs in /usr/games: ./gym package configures CMAKE_INSTALL_BINDIR=games.

set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PACKAGE_NAME platehouse)
set(CPACK_PACKAGE_VENDOR "The Platehouse developers")
set(CPACK_PACKAGE_CONTACT "${PLATEHOUSE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PLATEHOUSE_SUMMARY}")
set(CPACK_PACKAGE_FILE_NAME "platehouse-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
# A package carries no debugging symbols, whatever the build type.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PLATEHOUSE_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libepoxy opens the GL and EGL libraries at run time, where dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1")
# The summary is its first line; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Platehouse is a small arcade-idle game about running a gym. You steer your
avatar, load weight plates at the rack and carry them to the gym machines.
Customers come in, train, buy a drink and pay; with the cash you buy new
machines, vending machines, areas and upgrades, and hire a cashier and
trainers. The game is saved as you play.")

include(CPack)

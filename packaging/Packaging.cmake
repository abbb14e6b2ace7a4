# The Debian package: `cpack -G DEB` in the build directory (scripts/package.sh does it all).
# Its library dependencies come from dpkg-shlibdeps; the ones no linker sees are listed here:
# the Wayland platform plugin, and ALSA's plugins that carry the sound to PulseAudio or PipeWire.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvatune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Corvatune developers")
set(CPACK_PACKAGE_CONTACT "The Corvatune developers <developers@corvatune.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "generative beat made from the computer's live activity")
# The extended description; CPack puts the summary before it and indents its lines.
set(CPACK_PACKAGE_DESCRIPTION
  "Corvatune turns the load of every CPU core, memory use and page-fault
activity into music: kick, 808 bass, snare and claps, hats, melody keys and
a chord pad, all synthesised by the program itself, while a dark window shows
the music and the machine it comes from. It can also play or record without
a window, and answers the desktop's media keys through MPRIS.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://corvatune.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland, libasound2-plugins")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

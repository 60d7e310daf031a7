# What `cmake --install` puts in place (prefix /usr/local unless set; DESTDIR is honoured):
# the programs, the message catalogues under share/brivell, and (from src/thumbnailer) the
# desktop entries, MIME package and icons. Included after every subsystem folder.
include(GNUInstallDirs)

install(TARGETS brivell brivell-cli tavrin brivell-thumbnailer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Compiled catalogues ("fr_fr.mo") kept in po/ go to the installed data folder the reader
# searches after its own folder.
if(EXISTS ${PROJECT_SOURCE_DIR}/po)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/po/ DESTINATION ${CMAKE_INSTALL_DATADIR}/brivell
          FILES_MATCHING PATTERN "*.mo")
endif()

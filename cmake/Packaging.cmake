# The install tree.
#
# Linux and the other POSIX desktops (relocatable; the prefix can move):
#   bin/vorthane-run                     the command users type: a launcher
#   libexec/vorthane-run/vorthane-run    the game itself, out of PATH
#   libexec/vorthane-run/launch          starts it in its asset directory
#   share/vorthane-run/                  the three assets
#   share/applications, share/icons      desktop menu entry and icons
#   share/metainfo                       what software centres show of it
#   share/man/man6, share/doc            manual page, copyright, changelog
# With VORTHANE_DEBIAN_LAYOUT (debian/rules), as Debian lays out its games:
# the command in games/, the assets in share/games/vorthane-run/ with the
# font a link to the system's own, and the documents left to debhelper.
# Windows:
#   vorthane-run.exe, assetTrial.exe, TheHestrel'sHolyLauncher.bat, assets/ and
#   licenses/ side by side.

include(GNUInstallDirs)

set(staged_assets
    ${VORTHANE_STAGED_ASSETS}/VorthaneBoi.png
    ${VORTHANE_STAGED_ASSETS}/robotToFix.png
    ${VORTHANE_STAGED_ASSETS}/chintzy.ttf)

# The licences of what a self-contained download carries, named by whoever
# builds it (scripts/build-windows: SFML, FreeType, the MinGW-w64 runtime;
# scripts/linux-release-build: the game's own, SFML, FreeType, stb, the
# font, the C++ runtime). A package built against the system's libraries
# has none.
set(VORTHANE_THIRD_PARTY_LICENSES "" CACHE STRING "Licence files of the libraries linked in, for licenses/")
if(VORTHANE_THIRD_PARTY_LICENSES)
    install(FILES ${VORTHANE_THIRD_PARTY_LICENSES} DESTINATION licenses)
endif()

if(WIN32)
    install(TARGETS vorthane-run assetTrial RUNTIME DESTINATION .)
    install(FILES "packaging/TheHestrel'sHolyLauncher.bat" DESTINATION .)
    install(FILES ${staged_assets} DESTINATION assets)
    install(FILES packaging/copyright DESTINATION . RENAME COPYRIGHT.txt)
    return()
endif()

option(VORTHANE_DEBIAN_LAYOUT "Install as Debian lays out its games (debian/rules turns it on)" OFF)
set(game_libexec ${CMAKE_INSTALL_LIBEXECDIR}/vorthane-run)
if(VORTHANE_DEBIAN_LAYOUT)
    set(game_command_dir games)
    set(game_data share/games/vorthane-run)
else()
    set(game_command_dir ${CMAKE_INSTALL_BINDIR})
    set(game_data ${CMAKE_INSTALL_DATADIR}/vorthane-run)
endif()

# The ID software centres know the game by: its desktop entry and metainfo
# are named after it.
set(app_id org.vorthanerun.vorthane_run)

# The launcher finds the game and its assets from its own place.
configure_file(packaging/vorthane-run.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/vorthane-run @ONLY)
install(TARGETS vorthane-run RUNTIME DESTINATION ${game_libexec})
install(PROGRAMS scripts/launch DESTINATION ${game_libexec})
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/packaging/vorthane-run DESTINATION ${game_command_dir})
if(VORTHANE_DEBIAN_LAYOUT)
    # Debian ships the font in its own package (fonts-dejavu-core): a link
    # to it, not a second copy.
    install(FILES ${VORTHANE_STAGED_ASSETS}/VorthaneBoi.png ${VORTHANE_STAGED_ASSETS}/robotToFix.png
        DESTINATION ${game_data})
    install(CODE "file(CREATE_LINK \"${VORTHANE_FONT_SOURCE}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${game_data}/chintzy.ttf\" SYMBOLIC)")
else()
    install(FILES ${staged_assets} DESTINATION ${game_data})
    # Debian keeps games in games/; a relative link keeps the tree relocatable.
    install(CODE [[
        file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/games")
        file(CREATE_LINK ../bin/vorthane-run "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/games/vorthane-run" SYMBOLIC)
    ]])
endif()
install(FILES packaging/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Icons: the Adept's 32-pixel drawing at the sizes desktops and software
# centres look for, each pixel a whole block: 48 px is the drawing at scale 1
# in the middle of a 48-pixel square.
foreach(size 48 64 128 256)
    math(EXPR icon_scale "${size} / 32")
    set(icon ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}/vorthane-run.png)
    add_custom_command(OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}
        COMMAND pixelart ${CMAKE_CURRENT_SOURCE_DIR}/assets/VorthaneBoi.art ${icon} ${icon_scale} ${size}
        DEPENDS pixelart ${CMAKE_CURRENT_SOURCE_DIR}/assets/VorthaneBoi.art
        VERBATIM)
    list(APPEND icons ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Debian wants compressed manual pages and changelog: compressed in place
# from a copy, with no shell redirection, so that any build folder's name
# (a space, an apostrophe) is passed as it is.
# The changelog is the Debian package's own.
foreach(name_source packaging/vorthane-run.6 debian/changelog)
    get_filename_component(name ${name_source} NAME)
    set(plain ${CMAKE_CURRENT_BINARY_DIR}/${name})
    add_custom_command(OUTPUT ${plain}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${name_source} ${plain}
        COMMAND gzip -9nf ${plain}
        DEPENDS ${name_source}
        VERBATIM)
endforeach()
set(man_page ${CMAKE_CURRENT_BINARY_DIR}/vorthane-run.6.gz)
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_target(vorthane-install-extras ALL DEPENDS ${icons} ${man_page} ${changelog})
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
if(NOT VORTHANE_DEBIAN_LAYOUT)
    install(FILES packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vorthane-run)
endif()

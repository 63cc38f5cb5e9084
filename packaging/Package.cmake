# The Debian package tavro-phaser, made by CPack's DEB generator from the Release build
# (scripts/package): the plug-ins where hosts look for them system-wide, the Standalone and the
# renderer in /usr/bin with their manual pages, the desktop entry, the icon and the documents.
# Only the component "tavro" goes into the package, so JUCE's own install rules stay out of it.

set(tavro_pkg_dir "${CMAKE_BINARY_DIR}/packaging")
set(tavro_pkg_artefacts "${CMAKE_BINARY_DIR}/TAVRO_Phaser_artefacts/$<CONFIG>")
file(MAKE_DIRECTORY "${tavro_pkg_dir}")

# Manual pages and the changelog carry the project's version and are installed compressed, the
# way Debian does it (gzip -9n: no name or time stamp, so the bytes only change with the text).
set(tavro_pkg_generated)
foreach(doc tavro-render.1 tavro-phaser.1 changelog)
    set(doc_in "${CMAKE_SOURCE_DIR}/packaging/${doc}")
    if(doc STREQUAL "changelog")
        set(doc_in "${doc_in}.in")
    endif()
    configure_file("${doc_in}" "${tavro_pkg_dir}/${doc}" @ONLY)
    add_custom_command(OUTPUT "${tavro_pkg_dir}/${doc}.gz"
        COMMAND gzip -9n -c "${tavro_pkg_dir}/${doc}" > "${tavro_pkg_dir}/${doc}.gz"
        DEPENDS "${tavro_pkg_dir}/${doc}" "${doc_in}"
        VERBATIM)
    list(APPEND tavro_pkg_generated "${tavro_pkg_dir}/${doc}.gz")
endforeach()
add_custom_target(tavro_package_files DEPENDS ${tavro_pkg_generated})

# The copyright file in Debian's machine-readable format; the AGPL is not among Debian's common
# licences, so its full text follows, indented as the format wants (an empty line becomes " .").
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/LICENSE" "${CMAKE_SOURCE_DIR}/packaging/copyright.in")
file(READ "${CMAKE_SOURCE_DIR}/packaging/copyright.in" tavro_copyright)
file(READ "${CMAKE_SOURCE_DIR}/LICENSE" tavro_licence)
string(REGEX REPLACE "\n+$" "" tavro_licence "${tavro_licence}")
string(REPLACE "\n" "\n " tavro_licence " ${tavro_licence}")
string(REGEX REPLACE "\n \n" "\n .\n" tavro_licence "${tavro_licence}")
string(REGEX REPLACE "\n \n" "\n .\n" tavro_licence "${tavro_licence}")
file(WRITE "${tavro_pkg_dir}/copyright" "${tavro_copyright}${tavro_licence}\n")

# ------------------------------------------------------------------------------------------------
# What goes where

set(tavro_file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(tavro_dir_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(DIRECTORY "${tavro_pkg_artefacts}/VST3/TAVRO Phaser.vst3" DESTINATION lib/vst3 COMPONENT tavro
        FILE_PERMISSIONS ${tavro_file_mode} DIRECTORY_PERMISSIONS ${tavro_dir_mode})
install(DIRECTORY "${tavro_pkg_artefacts}/LV2/TAVRO Phaser.lv2" DESTINATION lib/lv2 COMPONENT tavro
        FILE_PERMISSIONS ${tavro_file_mode} DIRECTORY_PERMISSIONS ${tavro_dir_mode})
install(FILES "${tavro_pkg_artefacts}/CLAP/TAVRO Phaser.clap" DESTINATION lib/clap COMPONENT tavro
        PERMISSIONS ${tavro_file_mode})
install(PROGRAMS "$<TARGET_FILE:TAVRO_Phaser_Standalone>" DESTINATION bin RENAME tavro-phaser COMPONENT tavro)
install(PROGRAMS "$<TARGET_FILE:tavro-render>" DESTINATION bin COMPONENT tavro)

install(FILES "${tavro_pkg_dir}/tavro-render.1.gz" "${tavro_pkg_dir}/tavro-phaser.1.gz"
        DESTINATION share/man/man1 COMPONENT tavro)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/tavro-phaser.desktop" DESTINATION share/applications COMPONENT tavro)
foreach(size 48 128 256)
    install(FILES "${CMAKE_SOURCE_DIR}/packaging/icons/tavro-phaser-${size}.png"
            DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME tavro-phaser.png COMPONENT tavro)
endforeach()
install(FILES "${tavro_pkg_dir}/copyright" "${tavro_pkg_dir}/changelog.gz"
        DESTINATION share/doc/tavro-phaser COMPONENT tavro)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/lintian-overrides"
        DESTINATION share/lintian/overrides RENAME tavro-phaser COMPONENT tavro)

# Stripped as Debian's own packages are (dh_strip's options); the build tree keeps its symbols.
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(GLOB_RECURSE plugins \"\${root}/lib/vst3/*.so\" \"\${root}/lib/lv2/*.so\" \"\${root}/lib/clap/*.clap\")
    foreach(f \${plugins} \"\${root}/bin/tavro-phaser\" \"\${root}/bin/tavro-render\")
        set(unneeded)
        if(f MATCHES [[\\.(so|clap)$]])
            set(unneeded --strip-unneeded)
        endif()
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note \${unneeded} \"\${f}\"
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR \"cannot strip \${f}\")
        endif()
    endforeach()
    " COMPONENT tavro)

# ------------------------------------------------------------------------------------------------
# The package

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavro-phaser)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR TAVRO)
set(CPACK_PACKAGE_CONTACT "TAVRO <packages@tavro.audio>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo analog-modelled phaser (VST3, LV2 and CLAP plug-in, standalone)")
# The extended description; CPack puts the summary above it and indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "TAVRO Phaser runs the signal through cascades of 4 to 24 all-pass stages
inside a saturating feedback loop, swept by a low-frequency oscillator that
runs free or follows the host's tempo. Three modes (classic, dual and an
endlessly rising or falling barber-pole sweep), twenty factory presets and
a rack-panel editor.

This package contains the VST3, LV2 and CLAP plug-ins, the standalone
application tavro-phaser and the offline renderer tavro-render.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tavro.audio")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Linked libraries come from dpkg-shlibdeps; JUCE opens the X11 libraries itself at run time, so
# those are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxrender1")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${tavro_dir_mode})
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};tavro;/")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}")
set(CPACK_STRIP_FILES OFF)
include(CPack)

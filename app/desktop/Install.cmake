# Desktop integration: the launcher entry, the MIME type of locked files (so a
# file manager opens "*.kvr" with Kelvora), the icons and the AppStream data
# that software centres show. Every name is the application's reverse-DNS id
# (ApplicationId in app/common/AppSetup.h). Installed under the prefix; the
# shared-mime-info, desktop-file-utils and icon cache triggers (or
# update-mime-database / update-desktop-database) pick them up.
set(KELVORA_APP_ID io.github.kelvora.Kelvora)
set(kelvora_desktop_dir ${CMAKE_CURRENT_LIST_DIR})
install(FILES ${kelvora_desktop_dir}/${KELVORA_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${kelvora_desktop_dir}/${KELVORA_APP_ID}.mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${KELVORA_APP_ID}.xml)
install(FILES ${kelvora_desktop_dir}/${KELVORA_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The application icon is the logo when it is there, else the lock icon of
# the toolbar.
set(kelvora_logo ${kelvora_desktop_dir}/../resources/logo.svg)
if(NOT EXISTS ${kelvora_logo})
  set(kelvora_logo ${kelvora_desktop_dir}/../resources/icons/lock.svg)
endif()
install(FILES ${kelvora_logo}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${KELVORA_APP_ID}.svg)
install(FILES ${kelvora_logo}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes RENAME application-x-kelvora-locked.svg)

# The right-click menu items of the file managers Debian ships, each in the
# form its file manager reads: "Lock with Kelvora", "Make a self-unlocking
# program" and "Crush with Kelvora" on files and folders, "Unlock with
# Kelvora" on locked files. scripts/check-file-manager-actions.py checks them.
set(kelvora_fm_dir ${kelvora_desktop_dir}/file-manager)
foreach(item lock self-unlock crush unlock)
  # PCManFM, PCManFM-Qt and Caja (the FileManager-Actions format).
  install(FILES ${kelvora_fm_dir}/fma-${item}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/file-manager/actions RENAME ${KELVORA_APP_ID}.${item}.desktop)
  install(FILES ${kelvora_fm_dir}/nemo-${item}.nemo_action
    DESTINATION ${CMAKE_INSTALL_DATADIR}/nemo/actions RENAME kelvora-${item}.nemo_action)
  # Thunar's "Send To" menu.
  install(FILES ${kelvora_fm_dir}/thunar-${item}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/Thunar/sendto RENAME ${KELVORA_APP_ID}.${item}.desktop)
endforeach()
# Dolphin and the other KDE programs.
install(FILES ${kelvora_fm_dir}/kio-files.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus RENAME ${KELVORA_APP_ID}.desktop)
install(FILES ${kelvora_fm_dir}/kio-locked.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus RENAME ${KELVORA_APP_ID}.locked.desktop)
# GNOME Files, with python3-nautilus (suggested by the package).
install(FILES ${kelvora_fm_dir}/kelvora-nautilus.py
  DESTINATION ${CMAKE_INSTALL_DATADIR}/nautilus-python/extensions RENAME kelvora.py)

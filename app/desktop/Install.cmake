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

# Desktop integration: the launcher entry, the MIME type of locked files (so a
# file manager opens "*.kvr" with Kelvora) and the application icon. Installed
# under the prefix; desktop-file-utils and shared-mime-info triggers (or
# update-mime-database / update-desktop-database) pick them up.
set(kelvora_desktop_dir ${CMAKE_CURRENT_LIST_DIR})
install(FILES ${kelvora_desktop_dir}/kelvora.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${kelvora_desktop_dir}/kelvora-mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME kelvora.xml)

# The application icon is the logo when it is there, else the lock icon of
# the toolbar.
set(kelvora_logo ${kelvora_desktop_dir}/../resources/logo.svg)
if(NOT EXISTS ${kelvora_logo})
  set(kelvora_logo ${kelvora_desktop_dir}/../resources/icons/lock.svg)
endif()
install(FILES ${kelvora_logo}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME kelvora.svg)
install(FILES ${kelvora_logo}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes RENAME application-x-kelvora-locked.svg)

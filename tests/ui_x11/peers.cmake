# The edit window's X11 tests read the private Xvfb's pixels back on a
# connection of their own.
if(TARGET ui_x11_tests)
  pkg_check_modules(UI_X11_XTST REQUIRED IMPORTED_TARGET xtst)
  pkg_check_modules(UI_X11_X11 REQUIRED IMPORTED_TARGET x11)
  target_link_libraries(ui_x11_tests PRIVATE PkgConfig::UI_X11_XTST PkgConfig::UI_X11_X11)
endif()

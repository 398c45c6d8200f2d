# The X11 component tests drive the private Xvfb through the XTEST extension
# on a connection of their own.
if(TARGET gui_x11_tests)
  pkg_check_modules(GUI_X11_XTST REQUIRED IMPORTED_TARGET xtst)
  pkg_check_modules(GUI_X11_X11 REQUIRED IMPORTED_TARGET x11)
  target_link_libraries(gui_x11_tests PRIVATE PkgConfig::GUI_X11_XTST PkgConfig::GUI_X11_X11)
endif()

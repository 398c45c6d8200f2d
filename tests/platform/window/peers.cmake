# The X11 tests inject input through the XTEST extension.
if(TARGET platform_window_tests)
  pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
  target_link_libraries(platform_window_tests PRIVATE PkgConfig::XTST)
endif()

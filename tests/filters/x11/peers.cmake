# The chooser's end-to-end tests drive the private Xvfb through XTEST, and
# keep the application's settings stores inside each test's home.
if(TARGET filters_x11_tests)
  pkg_check_modules(FILTERS_X11_XTST REQUIRED IMPORTED_TARGET xtst)
  pkg_check_modules(FILTERS_X11_X11 REQUIRED IMPORTED_TARGET x11)
  target_link_libraries(filters_x11_tests PRIVATE PkgConfig::FILTERS_X11_XTST PkgConfig::FILTERS_X11_X11)
  target_sources(filters_x11_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/app/HomeBoundState.cpp)
endif()

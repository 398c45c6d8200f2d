# The end-to-end test starts the built program itself and drives its own
# Xvfb through XTEST on a connection of its own.
if(TARGET app_e2e_tests AND TARGET brevalune)
  pkg_check_modules(APP_E2E_XTST REQUIRED IMPORTED_TARGET xtst)
  pkg_check_modules(APP_E2E_X11 REQUIRED IMPORTED_TARGET x11)
  target_link_libraries(app_e2e_tests PRIVATE PkgConfig::APP_E2E_XTST PkgConfig::APP_E2E_X11)
  target_compile_definitions(app_e2e_tests PRIVATE BREVALUNE_EXECUTABLE="$<TARGET_FILE:brevalune>")
  add_dependencies(app_e2e_tests brevalune)
endif()

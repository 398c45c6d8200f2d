# Images: our GIF decoder against giflib, and scaled image drawing against pixman.
find_package(GIF REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
brevalune_bench(images SOURCES ${CMAKE_CURRENT_LIST_DIR}/images.cpp LIBS GIF::GIF PkgConfig::PIXMAN)

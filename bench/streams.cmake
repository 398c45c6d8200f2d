pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
find_package(ZLIB REQUIRED)
brevalune_bench(streams SOURCES ${CMAKE_SOURCE_DIR}/bench/StreamsBench.cpp
                LIBS PkgConfig::PUGIXML PkgConfig::EXPAT ZLIB::ZLIB)

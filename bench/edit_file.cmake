# Loading and saving an edit of 64 tracks x 1000 clips, against pugixml
# parsing and writing the same file: the floor of any loader. Our bare XML
# parse and write are measured too, so the edit model's own share shows.
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
brevalune_bench(edit_file SOURCES ${CMAKE_SOURCE_DIR}/bench/EditFileBench.cpp LIBS PkgConfig::PUGIXML)

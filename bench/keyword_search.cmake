# Saving, opening and searching 50 000 items in three projects through our
# keyword index, against SQLite FTS5 holding the same items' words.
pkg_check_modules(SQLITE3 IMPORTED_TARGET sqlite3)
if(SQLITE3_FOUND)
  brevalune_bench(keyword_search SOURCES ${CMAKE_SOURCE_DIR}/bench/KeywordSearchBench.cpp LIBS PkgConfig::SQLITE3)
else()
  message(STATUS "bench_keyword_search skipped: sqlite3 (pkg-config sqlite3) not found")
endif()

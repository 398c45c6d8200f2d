# Writing and extracting an archive of WAVs (kind "flac") and text files (kind
# "gzip"), against flac and gzip -9 on the same files.
brevalune_bench(archive SOURCES ${CMAKE_SOURCE_DIR}/bench/ArchiveBench.cpp)

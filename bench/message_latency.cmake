# Latency from a post on a worker thread to the delivery on the message
# thread, against a GLib main loop's g_idle_add.
pkg_check_modules(GLIB2 REQUIRED IMPORTED_TARGET glib-2.0)
brevalune_bench(message_latency SOURCES ${CMAKE_SOURCE_DIR}/bench/MessageLatencyBench.cpp LIBS PkgConfig::GLIB2)

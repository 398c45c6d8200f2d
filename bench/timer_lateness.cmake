# Real-clock lateness of 50 timers at mixed intervals over 10 s, against 50
# GLib timeouts on a GLib main loop.
pkg_check_modules(GLIB2 REQUIRED IMPORTED_TARGET glib-2.0)
brevalune_bench(timer_lateness SOURCES ${CMAKE_SOURCE_DIR}/bench/TimerLatenessBench.cpp LIBS PkgConfig::GLIB2)

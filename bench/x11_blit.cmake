# Repainting a whole window through XShm against plain XPutImage, on the
# display in DISPLAY or on a private Xvfb started for the run.
if(TARGET platform_window)
  brevalune_bench(x11_blit SOURCES ${CMAKE_SOURCE_DIR}/bench/X11BlitBench.cpp
                  ${CMAKE_SOURCE_DIR}/tests/support/XvfbServer.cpp LIBS platform_window)
endif()

# The application folders (subsystems 5 to 14) compile into one static
# library, brevalune_app. Each folder's .cpp files are globbed, so adding a
# file never means touching a shared list; a folder may be empty or missing.
set(BREVALUNE_APP_FOLDERS
  model playback playback/audionodes wave midi filters filters/vst filters/rewire
  misc external ui ui/edit)

set(app_sources)
set(app_headers)
foreach(dir IN LISTS BREVALUNE_APP_FOLDERS)
  file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  file(GLOB dir_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  list(APPEND app_sources ${dir_sources})
  list(APPEND app_headers ${dir_headers})
endforeach()
# The program's entry is the executable's own file, not part of the library.
list(FILTER app_sources EXCLUDE REGEX "/misc/Main\\.cpp$")
list(FILTER app_sources EXCLUDE REGEX "/misc/SfxLibraryMain\\.cpp$")

if(app_sources)
  add_library(brevalune_app STATIC ${app_sources} ${app_headers})
  target_include_directories(brevalune_app PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(brevalune_app PUBLIC
    voka_gui voka_graphics voka_audio brevalune_dsp voka_core Threads::Threads)
  brevalune_warnings(brevalune_app)
  # the audio file codecs: FLAC and Ogg-Vorbis are the libraries' own
  pkg_check_modules(CODECS REQUIRED IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg)
  target_link_libraries(brevalune_app PUBLIC PkgConfig::CODECS)
  if(EXISTS ${CMAKE_SOURCE_DIR}/misc/Main.cpp)
    add_executable(brevalune ${CMAKE_SOURCE_DIR}/misc/Main.cpp)
    target_link_libraries(brevalune PRIVATE brevalune_app)
    brevalune_warnings(brevalune)
    # the help pages live in "docs" beside the executable
    if(EXISTS ${CMAKE_SOURCE_DIR}/docs)
      add_custom_command(TARGET brevalune POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/docs $<TARGET_FILE_DIR:brevalune>/docs)
    endif()
    # the ReWire stand-in is loaded from the executable's folder
    if(TARGET brevalune_rewire_standin)
      add_dependencies(brevalune brevalune_rewire_standin)
    endif()
  endif()
endif()

# The sound-effect library builder, a maintenance tool built with the program.
if(TARGET brevalune AND EXISTS ${CMAKE_SOURCE_DIR}/misc/SfxLibraryMain.cpp)
  add_executable(brevalune-sfx-library ${CMAKE_SOURCE_DIR}/misc/SfxLibraryMain.cpp)
  target_link_libraries(brevalune-sfx-library PRIVATE brevalune_app)
  brevalune_warnings(brevalune-sfx-library)
  add_dependencies(brevalune brevalune-sfx-library)
endif()

# The child that examines plug-in files for the scan, beside the executable.
if(TARGET brevalune_app AND EXISTS ${CMAKE_SOURCE_DIR}/filters/vst/scanner/ScannerMain.cpp)
  add_executable(brevalune-vst-scanner ${CMAKE_SOURCE_DIR}/filters/vst/scanner/ScannerMain.cpp)
  target_link_libraries(brevalune-vst-scanner PRIVATE brevalune_app)
  brevalune_warnings(brevalune-vst-scanner)
  if(TARGET brevalune)
    add_dependencies(brevalune brevalune-vst-scanner)
  endif()
endif()

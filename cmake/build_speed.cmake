# Build speed, kept in one place: ccache when installed, Asio and Beast compiled once each instead of
# in every translation unit that includes them, and the heavy headers precompiled once for the
# server and reused by every target built on it.

# ccache unless a launcher was chosen. A precompiled header hides macros and time stamps from
# ccache, which then compiles every user of it uncached unless told these are safe to ignore.
if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(VANTRY_CCACHE ccache)
  if(VANTRY_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${VANTRY_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${VANTRY_CCACHE})
  endif()
endif()
foreach(lang C CXX)
  list(GET CMAKE_${lang}_COMPILER_LAUNCHER 0 vantry_launcher)
  get_filename_component(vantry_launcher "${vantry_launcher}" NAME)
  if(vantry_launcher STREQUAL "ccache")
    set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CMAKE_${lang}_COMPILER_LAUNCHER})
  endif()
endforeach()

# Heavy headers that most of the server's translation units include.
set(vantry_precompiled_headers
  <nlohmann/json.hpp> <boost/asio/any_io_executor.hpp> <boost/beast/http/message.hpp>
  <algorithm> <chrono> <functional> <map> <memory> <mutex> <optional> <string> <string_view> <vector>)

# After every target exists: vantry_core compiles Asio and Beast once and the precompiled header;
# each target defined under server/ or linking one of its libraries reuses that header.
function(vantry_speed_up_build)
  target_sources(vantry_core PRIVATE ${PROJECT_SOURCE_DIR}/server/asio_once.cpp ${PROJECT_SOURCE_DIR}/server/beast_once.cpp)
  target_compile_definitions(vantry_core PUBLIC BOOST_ASIO_SEPARATE_COMPILATION BOOST_BEAST_SEPARATE_COMPILATION)
  # clang refuses a header precompiled under other language options; the fuzz build goes without.
  if(VANTRY_FUZZ)
    return()
  endif()
  target_precompile_headers(vantry_core PRIVATE ${vantry_precompiled_headers})

  set(dirs ${PROJECT_SOURCE_DIR})
  set(all "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(sub DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND dirs ${sub})
    list(APPEND all ${targets})
  endwhile()
  set(server_libraries "")
  foreach(t ${all})
    get_target_property(source_dir ${t} SOURCE_DIR)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" AND source_dir MATCHES "^${PROJECT_SOURCE_DIR}/server(/|$)")
      list(APPEND server_libraries ${t})
    endif()
  endforeach()
  foreach(t ${all})
    if(t STREQUAL "vantry_core")
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY" AND NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(source_dir ${t} SOURCE_DIR)
    set(on_server FALSE)
    if(source_dir MATCHES "^${PROJECT_SOURCE_DIR}/server(/|$)")
      set(on_server TRUE)
    endif()
    get_target_property(links ${t} LINK_LIBRARIES)
    foreach(l ${links})
      if(TARGET ${l})
        get_target_property(aliased ${l} ALIASED_TARGET)
        if(aliased)
          set(l ${aliased})
        endif()
        if(l IN_LIST server_libraries)
          set(on_server TRUE)
        endif()
      endif()
    endforeach()
    if(on_server)
      target_precompile_headers(${t} REUSE_FROM vantry_core)
    endif()
  endforeach()
endfunction()

# Helpers shared by every library, test and benchmark of the tree.

set(PVL_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# Lets ccache hash the precompiled header's contents instead of refusing to cache.
set(PVL_PCH_FLAGS -fpch-preprocess)

# The precompiled header every target uses: the Qt and standard headers nearly all
# translation units include.
set(PVL_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant>
  <QtCore/QVariantMap> <QtCore/QList> <QtCore/QHash> <QtCore/QDateTime>
  <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QJsonObject>
  <QtCore/QJsonArray> <QtCore/QJsonDocument> <QtCore/QMutex> <QtCore/QPointer>
  <QtCore/QRect> <QtCore/QPointF>
  <functional> <memory> <vector> <map> <optional> <atomic> <mutex> <string>)

# One precompiled header serves every target: a copy per target costs about 170 MB
# of disk and a compile each. The compiler takes it only where every macro it was
# built with is defined alike, so its owner links Qt Core alone (the headers below
# are Qt Core's): every target has those definitions, and the ones targets add
# (QT_WIDGETS_LIB, QT_TESTCASE_BUILDDIR, ...) are not used by these headers.
function(pvl_add_shared_pch)
  set(src "${CMAKE_BINARY_DIR}/pch/pvl_pch.cpp")
  file(WRITE "${src}" "// owner of the shared precompiled header\n")
  add_library(pvl_pch OBJECT "${src}")
  target_link_libraries(pvl_pch PRIVATE Qt6::Core)
  set_target_properties(pvl_pch PROPERTIES AUTOMOC OFF)
  target_compile_options(pvl_pch PRIVATE ${PVL_WARNINGS} ${PVL_PCH_FLAGS})
  target_precompile_headers(pvl_pch PRIVATE ${PVL_PCH_HEADERS})
endfunction()

function(pvl_common_target_settings target)
  target_compile_options(${target} PRIVATE ${PVL_WARNINGS} ${PVL_PCH_FLAGS})
  target_precompile_headers(${target} REUSE_FROM pvl_pch)
endfunction()

# pvl_add_library(<name> <folder under src> [DEPS <libs...>])
# Builds every .cpp/.h under the folder (recursively) into one static library.
function(pvl_add_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp"
    "${CMAKE_SOURCE_DIR}/src/${folder}/*.h")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT srcs)
    set(empty "${CMAKE_BINARY_DIR}/empty/${name}.cpp")
    file(WRITE "${empty}" "// no sources yet\n")
    set(srcs "${empty}")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  pvl_common_target_settings(${name})
endfunction()

# pvl_add_test(<name> <folder under tests> [LIBS <libs...>])
# One test executable per library: every .cpp under tests/<folder>.
function(pvl_add_test name folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp"
    "${CMAKE_SOURCE_DIR}/tests/${folder}/*.h")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} pvl_testmain)
  pvl_common_target_settings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 600)
endfunction()

# pvl_add_benchmark(<name> <source> [LIBS <libs...>])
function(pvl_add_benchmark name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  pvl_common_target_settings(${name})
endfunction()

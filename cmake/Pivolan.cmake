# Helpers shared by every library, test and benchmark of the tree.
#
# Build time. The tree is large (about 300,000 lines in some 1,150 files) and CI may have
# two cores and 90 minutes for install, build and tests together. What keeps a cold build
# within budget:
# - unity builds: each library, test program and benchmark compiles its files in batches
#   of PVL_UNITY_BATCH_SIZE, so the Qt, GoogleTest and project headers are parsed once a
#   batch instead of once a file (the headers were about half of every file's compile);
# - two precompiled headers, one for the libraries and the program (Qt Core and the
#   standard library) and one for the test programs (also Qt Widgets, Qt Test,
#   GoogleTest and GoogleMock), each built once and reused by every target of its kind;
# - line tables only (-g1): backtraces keep file and line, the objects and links shrink;
# - test code at -O0: it is glue around the optimised libraries it tests;
# - mold (else lld, else the default linker) for the many large links.
# Measured from a fresh clone with the compiler cache off (CCACHE_DISABLE=1), everything
# built (929 steps): 4 min 7 s with -j8 on 8 cores, 16 min 27 s with -j2 under
# taskset -c 0,1; over 80 minutes on 8 cores before. CONTRIBUTING.md ("Build times")
# says how to measure again.
option(PVL_UNITY_BUILD "Compile each target's files in batches (unity build)" ON)
set(PVL_UNITY_BATCH_SIZE 16 CACHE STRING "Files per unity batch")
set(CMAKE_UNITY_BUILD ${PVL_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${PVL_UNITY_BATCH_SIZE})

# Let every library compile as soon as its own sources and generated files are ready:
# moc does not wait for the libraries a target links (none generates a header that moc
# reads), and static libraries do not wait for the links of their dependencies. Without
# this the fifteen floors of libraries compiled one after another.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)
set(CMAKE_OPTIMIZE_DEPENDENCIES ON)

# Line tables only in the default build type.
string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")

# The fastest linker the machine has; the default one where neither is installed.
include(CheckLinkerFlag)
foreach(pvl_linker mold lld)
  check_linker_flag(CXX "-fuse-ld=${pvl_linker}" PVL_HAVE_LD_${pvl_linker})
  if(PVL_HAVE_LD_${pvl_linker})
    add_link_options("-fuse-ld=${pvl_linker}")
    message(STATUS "Linker: ${pvl_linker}")
    break()
  endif()
endforeach()

# The project's own code builds without warnings, and CI keeps it so: PVL_WERROR (on by
# default, the same for a developer as for CI, so both share the compiler cache) turns
# every warning into an error. Headers of other libraries are included as system headers
# and do not count. Two of -Wextra's warnings are off on purpose:
# - -Wmissing-field-initializers: the tables of the tree (test cases, data tables) give
#   the members a row needs and leave the rest at their default member initialisers;
# - -Wsubobject-linkage, in unity builds only: a file's own types in an anonymous
#   namespace are compiled inside the batch file that includes it, which the compiler
#   then takes for a header; compiled alone, the same file has no such warning.
option(PVL_WERROR "Treat compiler warnings in the project's own code as errors" ON)
set(PVL_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(PVL_UNITY_BUILD)
  list(APPEND PVL_WARNINGS -Wno-subobject-linkage)
endif()
if(PVL_WERROR)
  list(APPEND PVL_WARNINGS -Werror)
endif()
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

# Test code: unoptimised (it is glue around the optimised libraries) and with the
# headers every test program parses precompiled once.
set(PVL_TEST_COMPILE_OPTIONS -O0)
set(PVL_TEST_PCH_HEADERS ${PVL_PCH_HEADERS}
  <gtest/gtest.h> <gmock/gmock.h>
  <QtTest/QTest> <QtTest/QSignalSpy> <QtCore/QTemporaryDir> <QtCore/QCoreApplication>
  <QtCore/QProcess> <QtCore/QElapsedTimer> <QtCore/QTimer> <QtCore/QRegularExpression>
  <QtGui/QImage> <QtGui/QColor> <QtGui/QKeyEvent>
  <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QPushButton>
  <QtWidgets/QLineEdit> <QtWidgets/QAbstractButton>)

# The test programs' precompiled header. Its owner links what every test program links
# (pvl_testmain's libraries, Qt Network through the platform library), so the macros it
# was built with are the test programs': Qt Test's headers read QT_GUI_LIB, QT_WIDGETS_LIB
# and QT_NETWORK_LIB.
function(pvl_add_test_pch)
  # Qt Test defines each target's build and source folders (for QTEST_MAIN and
  # QFINDTESTDATA, which the tests do not use). Those differ between the folders that hold
  # test programs and would keep the header from serving all of them.
  get_target_property(defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER defs EXCLUDE REGEX "^QT_TESTCASE_")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${defs}")
  set(src "${CMAKE_BINARY_DIR}/pch/pvl_test_pch.cpp")
  file(WRITE "${src}" "// owner of the test programs' precompiled header\n")
  add_library(pvl_test_pch OBJECT "${src}")
  target_link_libraries(pvl_test_pch PRIVATE GTest::gtest GTest::gmock Qt6::Widgets Qt6::Network Qt6::Test)
  set_target_properties(pvl_test_pch PROPERTIES AUTOMOC OFF)
  target_compile_options(pvl_test_pch PRIVATE ${PVL_WARNINGS} ${PVL_PCH_FLAGS} ${PVL_TEST_COMPILE_OPTIONS})
  target_precompile_headers(pvl_test_pch PRIVATE ${PVL_TEST_PCH_HEADERS})
endfunction()

function(pvl_test_target_settings target)
  target_compile_options(${target} PRIVATE ${PVL_WARNINGS} ${PVL_PCH_FLAGS} ${PVL_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${target} REUSE_FROM pvl_test_pch)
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
  pvl_test_target_settings(${name})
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

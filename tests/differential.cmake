# The differential test against zlib and libdeflate, and the truncation sweep.
# libdeflate comes from Debian's libdeflate-dev, found through pkg-config.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)

mird_add_test(differential_test SOURCES differential_test.cpp
              LIBRARIES ZLIB::ZLIB PkgConfig::LIBDEFLATE)
# The reference walk is shared with the fuzz targets.
target_include_directories(differential_test PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)

mird_add_test(truncation_test SOURCES truncation_test.cpp
              LIBRARIES ZLIB::ZLIB PkgConfig::LIBDEFLATE)
target_include_directories(truncation_test PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
target_compile_definitions(truncation_test PRIVATE
                           MIRD_SEEDS_FILE="${PROJECT_SOURCE_DIR}/fuzz/seeds.txt")

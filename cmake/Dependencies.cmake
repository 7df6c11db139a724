find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets DBus Network Concurrent Multimedia Svg Test PrintSupport WebSockets)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample)
# libavfilter is opened when first used (src/platform/media/internal/FilterLibrary.h): its headers
# only, not linked.
pkg_check_modules(AVFILTER REQUIRED libavfilter)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# Password hashes (Argon2id) and token signatures (Ed25519) of local accounts.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(SQLite3 REQUIRED)
find_package(Threads REQUIRED)
find_package(absl REQUIRED)
if(NIVORA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(NIVORA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

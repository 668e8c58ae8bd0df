# Every outside library the shell links, found once here.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(XMLSEC REQUIRED IMPORTED_TARGET xmlsec1-openssl)

# The script host: LuaJIT by default, PUC Lua 5.1 on request.
if(VANDRA_LUA STREQUAL "luajit")
  pkg_check_modules(LUA REQUIRED IMPORTED_TARGET luajit)
  set(VANDRA_LUA_DEFINE VANDRA_LUAJIT=1)
elseif(VANDRA_LUA STREQUAL "puc")
  pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1)
  set(VANDRA_LUA_DEFINE VANDRA_PUC_LUA=1)
else()
  message(FATAL_ERROR "VANDRA_LUA must be luajit or puc")
endif()

# Lua C modules from Debian, built against the Lua 5.1 C API that both hosts speak.
# LuaJIT has its own built-in `bit`; PUC Lua takes LuaBitOp.
set(VANDRA_LUA_MODULES)
set(lua_modules cjson lpeg socket)
if(VANDRA_LUA STREQUAL "puc")
  list(APPEND lua_modules bitop)
  list(APPEND VANDRA_LUA_DEFINE VANDRA_BITOP_MODULE=1)
endif()
foreach(mod ${lua_modules})
  find_library(LUAMOD_${mod} NAMES liblua5.1-${mod}.a REQUIRED)
  list(APPEND VANDRA_LUA_MODULES ${LUAMOD_${mod}})
endforeach()

# The local update server (tools/devserver).
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# Drawing (src/render): Cairo for shapes and images, Pango for text, libpng (PNG in and out)
# and libjpeg-turbo (JPEG in) to decode pictures; SDL2 for the window. Fonts a package ships
# are read with FreeType and added to fontconfig's application fonts, which Pango's font map
# (pangofc) is told about.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(PANGOFC REQUIRED IMPORTED_TARGET pangofc)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)

# Audio: clips through libsndfile, output through SDL2 (above), movie durations through libavformat.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(AVFORMAT REQUIRED IMPORTED_TARGET libavformat libavutil)

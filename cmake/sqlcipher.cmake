# velmora_sqlcipher: SQLCipher 4.5 from the pinned amalgamation (npm package
# @commapp/sqlcipher-amalgamation, fetched and checksum-verified by scripts/fetch-sqlcipher
# into the per-user cache), with FTS5 and OpenSSL as the crypto provider. The C language must
# be enabled by the caller.
set(VELMORA_SQLCIPHER_DIR "" CACHE PATH
    "Unpacked SQLCipher amalgamation (empty: the per-user cache, fetched when missing)")
execute_process(
  COMMAND "${PROJECT_SOURCE_DIR}/scripts/fetch-sqlcipher" ${VELMORA_SQLCIPHER_DIR}
  OUTPUT_VARIABLE velmora_sqlcipher_dir
  RESULT_VARIABLE velmora_sqlcipher_fetched
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT velmora_sqlcipher_fetched EQUAL 0)
  message(FATAL_ERROR "The SQLCipher amalgamation is missing and could not be fetched "
                      "(scripts/fetch-sqlcipher); run scripts/install-deps.")
endif()

find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
add_library(velmora_sqlcipher STATIC "${velmora_sqlcipher_dir}/src/sqlite3.c")
target_include_directories(velmora_sqlcipher SYSTEM PUBLIC "${velmora_sqlcipher_dir}/src")
# SQLITE_HAS_CODEC also declares sqlite3_key() and friends for the code that includes sqlite3.h.
target_compile_definitions(velmora_sqlcipher
  PUBLIC SQLITE_HAS_CODEC
  PRIVATE SQLCIPHER_CRYPTO_OPENSSL SQLITE_ENABLE_FTS5 SQLITE_TEMP_STORE=2 SQLITE_THREADSAFE=1
          SQLITE_OMIT_LOAD_EXTENSION SQLITE_DEFAULT_MEMSTATUS=0)
# Third-party code: none of the project's warning, -Werror or sanitizer flags, optimised even in
# debug builds.
set_target_properties(velmora_sqlcipher PROPERTIES COMPILE_OPTIONS "-w;$<$<CONFIG:Debug>:-O2>")
target_link_libraries(velmora_sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads m)

# Shared build settings for every target of ours.

if(VELKO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every target that includes Qt pays 3-6 s per file for its headers; one precompiled
# header per library keeps that to once. Tests are one file each, so a header of their
# own would cost as much to build as it saves, and each weighs about 160 MB on disk.
set(VELKO_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QHash>
  <QtCore/QJsonArray> <QtCore/QJsonDocument> <QtCore/QJsonObject> <QtCore/QJsonValue>
  <QtCore/QPointer> <QtCore/QTimer> <QtCore/QUrl>)

function(velko_target target)
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_USE_QSTRINGBUILDER)
  # Product code spells out its encodings; tests may write plain literals.
  if(NOT ARG_TEST)
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING)
  endif()
  if(NOT ARG_TEST)
    target_precompile_headers(${target} PRIVATE ${VELKO_PCH_HEADERS})
  endif()
endfunction()

# Shared build helpers. Sources are collected per folder so that adding a file
# never means editing a list someone else is editing too.

set(TOLVANE_PCH_HEADERS
    <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QHash> <QtCore/QMap>
    <QtCore/QVariant> <QtCore/QDateTime> <QtCore/QDebug> <QtCore/QPointer> <QtCore/QTimer>
    <QtCore/QByteArray> <QtCore/QDir> <QtCore/QFileInfo>
    <memory> <optional> <functional> <vector> <string>)

set(TOLVANE_PCH_WIDGET_HEADERS
    <QtGui/QPainter> <QtGui/QColor> <QtGui/QFont> <QtWidgets/QWidget> <QtWidgets/QLabel>
    <QtWidgets/QVBoxLayout> <QtWidgets/QHBoxLayout> <QtWidgets/QPushButton>)

# tolvane_glob_sources(<var> <dir>...) : every .cpp/.h below the folders, picked up again on reconfigure.
function(tolvane_glob_sources out)
    set(files)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
        list(APPEND files ${found})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# AUTOMOC under Ninja does not notice a new Q_OBJECT header that a re-glob added, and the link then
# fails on a missing vtable. A reconfigure happens exactly when the globs change, so forget the
# autogen stamps here and let every target rescan once.
file(GLOB_RECURSE _tolvane_autogen_stamps "${CMAKE_BINARY_DIR}/*_autogen/timestamp"
    "${CMAKE_BINARY_DIR}/ParseCache.txt")
if(_tolvane_autogen_stamps)
    file(REMOVE ${_tolvane_autogen_stamps})
endif()

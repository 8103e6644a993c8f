# widl, the IDL compiler, with the system IDL files and the standard OLE
# type library of Wine (libwine-dev, libwine): ${ZEPH_WIDL_COMMAND} is the
# command line before widl's own output options.
find_program(ZEPH_WIDL NAMES ${TOOLCHAIN_PREFIX}-widl widl REQUIRED)
find_path(ZEPH_WINE_IDL_DIR oaidl.idl PATHS /usr/include/wine/wine/windows
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(ZEPH_STDOLE_DIR stdole2.tlb PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows
          /usr/lib/wine/x86_64-windows NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(ZEPH_WIDL_COMMAND ${ZEPH_WIDL} -m64 --nostdinc -I ${ZEPH_WINE_IDL_DIR} -L ${ZEPH_STDOLE_DIR})

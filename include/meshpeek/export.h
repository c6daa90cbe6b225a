/* L3DS_API marks the functions of the public headers that the shared library
 * libmeshpeek.so exports. The library is compiled with hidden visibility, so
 * that nothing else (the loader's internals, the C++ library's template code)
 * becomes part of its interface; a program that includes the headers sees
 * only an attribute it can ignore. Usable from C and from C++11. */
#ifndef LOADER3DS_EXPORT_H
#define LOADER3DS_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define L3DS_API __attribute__((visibility("default")))
#else
#define L3DS_API
#endif

#endif

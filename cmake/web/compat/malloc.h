// emscripten's malloc (dlmalloc) hands memory back with malloc_trim like glibc's, but its
// <malloc.h> does not declare it.
#pragma once
#include_next <malloc.h>
#ifdef __cplusplus
extern "C" {
#endif
int malloc_trim(size_t pad);
#ifdef __cplusplus
}
#endif

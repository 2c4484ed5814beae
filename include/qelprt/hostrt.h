/* The host run-time: making, sharing and releasing host strings, dynamic arrays and lists.
 * Hosts and tests build the records of qelprt/host/ with these functions rather than by hand.
 * Reference counts change atomically, so texts may be shared between threads. */
#ifndef QELPRT_HOSTRT_H
#define QELPRT_HOSTRT_H

#include <stddef.h>
#include <stdint.h>

#include "qelprt/host/ECGClass.h"
#include "qelprt/hoststring.h"

#if defined(QELHOSTRT_BUILD)
#define QELHOSTRT_API __attribute__((visibility("default")))
#else
#define QELHOSTRT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A new text of `length` bytes copied from `bytes` (GBK), reference count 1. Length 0 gives null.
 * Returns null also when memory runs out or length is negative. */
QELHOSTRT_API QelString QelStrNew(const char* bytes, int32_t length);
/* The same from a NUL-terminated text; null or "" gives null. */
QELHOSTRT_API QelString QelStrFromCStr(const char* text);
/* A new GBK text from UTF-8; characters that GBK lacks become '?'. */
QELHOSTRT_API QelString QelStrFromUtf8(const char* utf8);
/* One more reference; returns s. Null and constants are returned unchanged. */
QELHOSTRT_API QelString QelStrAddRef(QelString s);
/* One reference less; the text is freed with the last one. Null and constants are ignored. */
QELHOSTRT_API void QelStrRelease(QelString s);
QELHOSTRT_API int32_t QelStrLength(QelString s);
/* The reference count (-1 for a constant, 0 for null). */
QELHOSTRT_API int32_t QelStrRefCount(QelString s);

/* A dynamic array of `count` zeroed entries of `entrySize` bytes, reference count 1.
 * Count 0 gives null. */
QELHOSTRT_API void* QelArrayNew(int32_t count, int32_t entrySize);
QELHOSTRT_API int32_t QelArrayLength(const void* array);
QELHOSTRT_API void QelArrayRelease(void* array);

/* Lists. TStrings own one reference on each text they hold; a TObjectList holds plain references
 * and frees none of its items. */
QELHOSTRT_API TStrings* QelStringsNew(void);
/* Appends s, taking one more reference on it. Returns 0, or -1 when memory runs out. */
QELHOSTRT_API int QelStringsAdd(TStrings* list, QelString s);
QELHOSTRT_API void QelStringsFree(TStrings* list);
QELHOSTRT_API TObjectList* QelObjectListNew(void);
QELHOSTRT_API int QelObjectListAdd(TObjectList* list, void* item);
QELHOSTRT_API void QelObjectListFree(TObjectList* list);

#ifdef __cplusplus
}
#endif

#endif

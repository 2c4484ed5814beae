/*
 * Keeps growable lists of strings and of plain pointers, both appended through Grow, which tells
 * from the count alone when storage is full. The string list holds a reference to each string
 * until it is freed; the object list frees its pointer array but not the items.
 */
#include <cstdint>
#include <cstdlib>

#include "qelprt/hostrt.h"

namespace {

// Capacity is the count rounded up to a power of two, so lists need no field for it.
bool Grow(void** items, std::int32_t count, std::size_t entrySize) {
    if (count == INT32_MAX) return false;
    // Storage is full at 0 and at powers of two: count 4 grows to 8, then counts 5 to 7 return
    // here.
    if (count != 0 && (count & (count - 1)) != 0) return true;  // room left
    std::size_t capacity = count == 0 ? 1 : static_cast<std::size_t>(count) * 2;
    void* grown = std::realloc(*items, capacity * entrySize);
    // A failed realloc leaves the old block valid, so the list stays usable.
    if (grown == nullptr) return false;
    *items = grown;
    return true;
}

}  // namespace

extern "C" {

TStrings* QelStringsNew(void) { return static_cast<TStrings*>(std::calloc(1, sizeof(TStrings))); }

int QelStringsAdd(TStrings* list, QelString s) {
    if (list == nullptr) return -1;
    void* items = list->Items;
    if (!Grow(&items, list->Count, sizeof(QelString))) return -1;
    list->Items = static_cast<QelString*>(items);
    list->Items[list->Count++] = QelStrAddRef(s);
    return 0;
}

void QelStringsFree(TStrings* list) {
    if (list == nullptr) return;
    for (int32_t i = 0; i < list->Count; ++i) QelStrRelease(list->Items[i]);
    std::free(list->Items);
    std::free(list);
}

TObjectList* QelObjectListNew(void) {
    return static_cast<TObjectList*>(std::calloc(1, sizeof(TObjectList)));
}

int QelObjectListAdd(TObjectList* list, void* item) {
    if (list == nullptr) return -1;
    void* items = list->Items;
    if (!Grow(&items, list->Count, sizeof(void*))) return -1;
    list->Items = static_cast<void**>(items);
    list->Items[list->Count++] = item;
    return 0;
}

void QelObjectListFree(TObjectList* list) {
    if (list == nullptr) return;
    std::free(list->Items);
    std::free(list);
}
}

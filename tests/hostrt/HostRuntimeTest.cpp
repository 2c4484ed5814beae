/*
 * These tests pin down the memory contract of the strings, arrays and lists that a host shares
 * with the library. Strings and arrays are plain pointers to their first character or entry, with
 * the bookkeeping in 32-bit words just before it, so the tests step back from the pointer to read
 * it. Empty values are null pointers, which the length, count and release calls must accept. Each
 * test releases what it creates, and reference counts show who still holds a text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qelprt/hostrt.h"

namespace {

TEST(HostString, KeepsLengthAndCountInTheTwoWordsBeforeTheText) {
    QelString s = QelStrNew("AB\0C", 4);
    ASSERT_NE(s, nullptr);
    // Stepping back two 32-bit words from the text reaches the count at byte -8 and the length at
    // byte -4.
    const int32_t* words = reinterpret_cast<const int32_t*>(s) - 2;
    EXPECT_EQ(words[0], 1);                    // reference count
    EXPECT_EQ(words[1], 4);                    // length
    // Five bytes are compared for a length of 4, so the embedded NUL and the terminator after C
    // are both checked.
    EXPECT_EQ(std::memcmp(s, "AB\0C", 5), 0);  // NUL after the characters
    EXPECT_EQ(QelStrAddRef(s), s);
    EXPECT_EQ(QelStrRefCount(s), 2);
    QelStrRelease(s);
    EXPECT_EQ(QelStrRefCount(s), 1);
    QelStrRelease(s);
}

TEST(HostString, EmptyIsNull) {
    EXPECT_EQ(QelStrNew("x", 0), nullptr);
    EXPECT_EQ(QelStrFromCStr(""), nullptr);
    EXPECT_EQ(QelStrFromCStr(nullptr), nullptr);
    EXPECT_EQ(QelStrLength(nullptr), 0);
    EXPECT_EQ(QelStrRefCount(nullptr), 0);
    EXPECT_EQ(QelStrAddRef(nullptr), nullptr);
    QelStrRelease(nullptr);
}

QELSTR_DEFINE_CONST(kConstant, "fixed");

// The count of -1 marks a constant. One AddRef against two Releases would bring an ordinary
// string's count down to zero and free it; here the count and the text must stay as they were.
TEST(HostString, ConstantsAreNeverCountedOrReleased) {
    QelString s = QELSTR_CONST(kConstant);
    EXPECT_EQ(QelStrLength(s), 5);
    EXPECT_EQ(QelStrRefCount(s), -1);
    QelStrAddRef(s);
    QelStrRelease(s);
    QelStrRelease(s);
    EXPECT_EQ(QelStrRefCount(s), -1);
    EXPECT_STREQ(s, "fixed");
}

TEST(HostString, FromUtf8GivesGbkBytes) {
    QelString s = QelStrFromUtf8("门诊号 A");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s, QelStrLength(s)), "\xC3\xC5\xD5\xEF\xBA\xC5 A");
    QelStrRelease(s);
    // A character GBK lacks, and a broken sequence, each become one '?'.
    QelString t = QelStrFromUtf8(
        "a\xF0\x9F\x98\x80"
        "b\xE9z");
    // The four bytes from F0 are one character outside GBK. E9 starts a three-byte sequence that z
    // cannot continue, so E9 alone is replaced and z is kept.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t), "a?b?z");
    QelStrRelease(t);
}

TEST(HostArray, KeepsItsCountBeforeTheFirstEntry) {
    auto* beats = static_cast<TLeadBuffer*>(QelArrayNew(3, sizeof(TLeadBuffer)));
    ASSERT_NE(beats, nullptr);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(beats)[-1], 3);
    EXPECT_EQ(QelArrayLength(beats), 3);
    EXPECT_EQ(beats[2].Samples, nullptr);  // zeroed
    EXPECT_EQ(beats[2].Length, 0);
    QelArrayRelease(beats);
    EXPECT_EQ(QelArrayNew(0, 8), nullptr);
    // The product is about 4.6e18 bytes. Such a request must come back as null, not as a small
    // block from a wrapped size.
    EXPECT_EQ(QelArrayNew(INT32_MAX, INT32_MAX), nullptr);
    EXPECT_EQ(QelArrayLength(nullptr), 0);
}

TEST(HostLists, HoldCountAndItemsAndShareTheirTexts) {
    TStrings* cells = QelStringsNew();
    QelString text = QelStrFromCStr("cell");
    for (int i = 0; i < 100; ++i) ASSERT_EQ(QelStringsAdd(cells, text), 0);
    EXPECT_EQ(cells->Count, 100);
    EXPECT_EQ(cells->Items[99], text);
    // One reference belongs to the test and one to each of the 100 entries; freeing the list gives
    // back the 100.
    EXPECT_EQ(QelStrRefCount(text), 101);
    QelStringsFree(cells);
    EXPECT_EQ(QelStrRefCount(text), 1);
    QelStrRelease(text);

    TObjectList* rows = QelObjectListNew();
    // The object list holds bare pointers. These items live on the stack, so freeing the list must
    // leave them alone.
    int items[70];
    for (int& item : items) ASSERT_EQ(QelObjectListAdd(rows, &item), 0);
    EXPECT_EQ(rows->Count, 70);
    for (int i = 0; i < 70; ++i) EXPECT_EQ(rows->Items[i], &items[i]);
    QelObjectListFree(rows);
    EXPECT_EQ(QelStringsAdd(nullptr, nullptr), -1);
}

}  // namespace

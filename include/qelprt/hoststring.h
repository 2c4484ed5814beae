/* Host run-time strings: the representation every text of the host records uses.
 *
 * A QelString points at the first character of a GBK byte string. The characters are followed by a
 * NUL byte; the 32-bit word just before the first character holds the length in bytes, and the
 * 32-bit word before that a reference count. A reference count of -1 marks a constant that is never
 * released. A null QelString is the empty text. Nobody writes into the characters of a shared text.
 *
 * The same two-word header sits before the first entry of a dynamic array (QelArray), where the
 * second word holds the number of entries. */
#ifndef QELPRT_HOSTSTRING_H
#define QELPRT_HOSTSTRING_H

#include <stdint.h>

typedef const char* QelString;

/* A constant host string with static storage, for literals in C and C++ hosts:
 *   QELSTR_DEFINE_CONST(kTitle, "ECG");  ...  info.HOSPITAL_NAME = QELSTR_CONST(kTitle); */
#define QELSTR_DEFINE_CONST(name, literal) \
    static const struct {                  \
        int32_t RefCount;                  \
        int32_t Length;                    \
        char Text[sizeof(literal)];        \
    } name##_qelstr = {-1, (int32_t)(sizeof(literal) - 1), literal}
#define QELSTR_CONST(name) ((QelString)(name##_qelstr.Text))

#endif

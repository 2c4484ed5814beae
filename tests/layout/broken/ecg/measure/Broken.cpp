// A measurement that reaches the report library and a reader: both against the rules.
#include "formats/Readers.h"
#include "qelprt/qelprt.h"

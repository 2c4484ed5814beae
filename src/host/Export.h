// Marks the operations a component library exports; everything else is hidden.
#pragma once

#define QEL_EXPORT __attribute__((visibility("default")))

// A reader that fills the report library's records itself.
#pragma once

#include <qelprt/host/ECGClass.h>

void Fill(TEcgRecord& ecg);

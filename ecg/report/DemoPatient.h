// The demo's patient, with Chinese texts.
#pragma once

#include "report/Patient.h"

namespace qelecg {

// Examined and confirmed now (NowText).
PatientTexts DemoPatient();

}  // namespace qelecg

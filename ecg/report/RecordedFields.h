// The recording's own patient data put into the report's texts where nothing else gives them.
#pragma once

#include "core/Recording.h"
#include "report/Patient.h"

namespace qelecg {

// The patient texts with what the recording tells filling the fields they leave out: SEX, the
// DIAGNOSIS, and a BIRTHDAY that gives the recorded age at the examination time (the library
// derives the printed age from those two, so without an examination time no age is printed).
PatientTexts WithRecordedPatient(PatientTexts given, const Recording& rec);

}  // namespace qelecg

// The patient and report texts: a JSON file (UTF-8) and --set FIELD=VALUE, held as GBK.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qelprt/host/ECGClass.h"
#include "qelprt/host/Sys_GlobalStruct.h"

namespace qelecg {

struct TextField {
    std::string_view name;
    QelString TestInfo::*member;
};

struct MeasureField {
    std::string_view name;
    QelString TEcgRecord::*member;
    bool decimal;  // the report reads it as a number
};

// The string fields of TestInfo a host fills, and the measurement texts of TEcgRecord.
const std::vector<TextField>& TextFields();
const std::vector<MeasureField>& MeasureFields();

struct MeasureTableText {
    std::string title;  // GBK, as all texts below
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

// Who gave a measurement that replaces the measured one, and its text as given.
struct MeasureSource {
    std::string by;  // "the patient file", "--set"
    std::string utf8;
};

struct PatientTexts {
    std::map<std::string, std::string> fields;    // TestInfo field -> GBK (PICTURE_FILE: a path)
    std::map<std::string, std::string> measures;  // measurement key -> GBK
    std::map<std::string, MeasureSource> measureSources;  // of the measures a user gave
    std::optional<std::vector<MeasureTableText>> tables;
    std::optional<int> ageYears;  // the recording's age: printed where the dates give none
};

// Reads a patient file. Relative PICTURE_FILE paths are taken from the file's folder. Syntax
// errors name the line and column; unknown keys, values of the wrong kind and texts GBK cannot
// hold name the key.
PatientTexts ReadPatientFile(const std::string& path);
PatientTexts ParsePatientJson(std::string_view text, const std::string& path,
                              const std::filesystem::path& folder);

// Applies one "FIELD=VALUE" (UTF-8) of the command line. In a text (not PICTURE_FILE) a
// backslash and n is a line break, two backslashes one.
void ApplySetting(PatientTexts& texts, std::string_view assignment);

// The local time as "YYYY-MM-DD HH:MM".
std::string NowText();

}  // namespace qelecg

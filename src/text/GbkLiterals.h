// The report's own texts, as the GBK bytes it prints. Blanks and colons are part of them.
#pragma once

#include <string_view>

namespace qelprt::gbk {

// The bytes are spelled as escapes, so they do not depend on the encoding the source is compiled
// in. An escape takes in every hexadecimal digit after it, so a letter A to F or a digit directly
// behind one needs a separate string piece. Here a blank, a colon, another escape or the closing
// quote ends each.
inline constexpr std::string_view kOutpatientNumber = "\xC3\xC5\xD5\xEF\xBA\xC5";  // "门诊号"
inline constexpr std::string_view kFullWidthColon = "\xA3\xBA";                    // "："
inline constexpr std::string_view kUnderOneYear = "< 1 \xCB\xEA";                  // "< 1 岁"
// Starts with a blank, so it can directly follow a number, as in "35 岁".
inline constexpr std::string_view kYearsSuffix = " \xCB\xEA";                      // " 岁"
// Ends in the one-byte colon, while kFooterPrintVersion starts with a blank and ends in the
// two-byte colon.
inline constexpr std::string_view kFooterPrintTime =
    "\xB4\xF2\xD3\xA1\xCA\xB1\xBC\xE4:";  // "打印时间:"
inline constexpr std::string_view kFooterPrintVersion =
    " \xB4\xF2\xD3\xA1\xB0\xE6\xB1\xBE\xA3\xBA";               // " 打印版本："
// Like kSong, the name of a Chinese typeface.
inline constexpr std::string_view kHei = "\xBA\xDA\xCC\xE5";   // "黑体"
inline constexpr std::string_view kSong = "\xCB\xCE\xCC\xE5";  // "宋体"
inline constexpr std::string_view kNone = "\xCE\xDE";          // "无"
inline constexpr std::string_view kTitleSuffix =
    " \xD0\xC4\xB5\xE7\xCD\xBC\xB1\xA8\xB8\xE6";  // " 心电图报告"
inline constexpr std::string_view kImpressionLabel =
    "\xC1\xD9\xB4\xB2\xD3\xA1\xCF\xF3:";                                  // "临床印象:"
inline constexpr std::string_view kDiagnosisLabel = "\xD5\xEF\xB6\xCF:";  // "诊断:"
// One byte longer than kDiagnosisLabel, since the full-width colon takes two bytes: 6 instead of
// 5.
inline constexpr std::string_view kDiagnosisLabelFullWidth =
    "\xD5\xEF\xB6\xCF\xA3\xBA";  // "诊断："
inline constexpr std::string_view kExamTimeLabel =
    "\xBC\xEC\xB2\xE9\xCA\xB1\xBC\xE4: ";  // "检查时间: "
// The labels from here to kHeartRateLabel take 8 bytes each: three characters, or two with two
// blanks between them, then a colon and a blank. They line up where a blank is half as wide as a
// Chinese character.
inline constexpr std::string_view kInpatientLabel = "\xD7\xA1\xD4\xBA\xBA\xC5: ";  // "住院号: "
inline constexpr std::string_view kBedLabel = "\xB4\xB2\xCE\xBB\xBA\xC5: ";        // "床位号: "
inline constexpr std::string_view kDepartmentLabel = "\xBF\xC6  \xCA\xD2: ";       // "科  室: "
inline constexpr std::string_view kNameLabel = "\xD0\xD5  \xC3\xFB: ";             // "姓  名: "
inline constexpr std::string_view kSexLabel = "\xD0\xD4  \xB1\xF0: ";              // "性  别: "
inline constexpr std::string_view kAgeLabel = "\xC4\xEA  \xC1\xE4: ";              // "年  龄: "
inline constexpr std::string_view kHeartRateLabel = "\xD0\xC4  \xC2\xCA: ";        // "心  率: "
// The third blank brings it to 9 bytes, the length of the labels from kPWaveLabel to kAxesLabel.
inline constexpr std::string_view kHeartRateLabelWide = "\xD0\xC4   \xC2\xCA: ";   // "心   率: "
inline constexpr std::string_view kPWaveLabel = "P\xB2\xA8\xBF\xED\xB6\xC8: ";     // "P波宽度: "
inline constexpr std::string_view kPRLabel = "P-R\xBC\xE4\xC6\xDA: ";              // "P-R间期: "
inline constexpr std::string_view kQRSLabel = "QRS\xCA\xB1\xBC\xE4: ";             // "QRS时间: "
inline constexpr std::string_view kQTLabel = "QT/QTc : ";                          // "QT/QTc : "
inline constexpr std::string_view kAxesLabel = "P-R-T  : ";                        // "P-R-T  : "
inline constexpr std::string_view kAmplitudeLabel = "SV1+RV5  : ";                 // "SV1+RV5  : "
inline constexpr std::string_view kConfirmerLabel =
    "\xB1\xA8\xB8\xE6\xC8\xB7\xC8\xCF\xD5\xDF: ";  // "报告确认者: "
inline constexpr std::string_view kConfirmTimeLabel =
    "  \xC8\xB7\xC8\xCF\xCA\xB1\xBC\xE4: ";  // "  确认时间: "
inline constexpr std::string_view kSaverLabel =
    "   \xB1\xA3\xB4\xE6\xD5\xDF\xA3\xBA";  // "   保存者："
// As long as kSaverLabel, 11 bytes: a colon and a blank take the place of the two-byte colon.
inline constexpr std::string_view kSaverLabelAscii =
    "   \xB1\xA3\xB4\xE6\xD5\xDF: ";  // "   保存者: "
// The compact labels drop the blank after the colon, which leaves 7 bytes each up to
// kCompactQTLabel; kCompactPRLabel and kCompactQRSLabel take 8.
inline constexpr std::string_view kCompactInpatientLabel =
    "\xD7\xA1\xD4\xBA\xBA\xC5:";                                                    // "住院号:"
inline constexpr std::string_view kCompactBedLabel = "\xB4\xB2\xCE\xBB\xBA\xC5:";   // "床位号:"
inline constexpr std::string_view kCompactDepartmentLabel = "\xBF\xC6  \xCA\xD2:";  // "科  室:"
inline constexpr std::string_view kCompactNameLabel = "\xD0\xD5  \xC3\xFB:";        // "姓  名:"
inline constexpr std::string_view kCompactSexLabel = "\xD0\xD4  \xB1\xF0:";         // "性  别:"
inline constexpr std::string_view kCompactAgeLabel = "\xC4\xEA  \xC1\xE4:";         // "年  龄:"
inline constexpr std::string_view kCompactHeartRateLabel = "\xD0\xC4  \xC2\xCA:";   // "心  率:"
inline constexpr std::string_view kCompactAxesLabel = "P-R-T :";                    // "P-R-T :"
inline constexpr std::string_view kCompactQTLabel = "QT/QTc:";                      // "QT/QTc:"
inline constexpr std::string_view kCompactPRLabel = "P-R\xBC\xE4\xC6\xDA:";         // "P-R间期:"
inline constexpr std::string_view kCompactQRSLabel = "QRS\xCA\xB1\xBC\xE4:";        // "QRS时间:"

}  // namespace qelprt::gbk
